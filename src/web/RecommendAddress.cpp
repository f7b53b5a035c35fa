#include "web/RecommendAddress.h"

#include "tarno/BuildSettings.h"

namespace tarno::web {
namespace {

constexpr std::string_view IdeographicSpace = "\xE3\x80\x80";

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Length of the blank at the start of the text, 0 when there is none.
size_t blankAt(std::string_view text)
{
    if (!text.empty() && isAsciiBlank(text.front()))
        return 1;
    if (text.starts_with(IdeographicSpace))
        return IdeographicSpace.size();
    return 0;
}

std::string_view trimmed(std::string_view text)
{
    while (size_t n = blankAt(text))
        text.remove_prefix(n);
    while (!text.empty()) {
        if (isAsciiBlank(text.back()))
            text.remove_suffix(1);
        else if (text.ends_with(IdeographicSpace))
            text.remove_suffix(IdeographicSpace.size());
        else
            break;
    }
    return text;
}

} // namespace

bool isBlankAddress(std::string_view address)
{
    // Blanks inside the text do not matter: a text of blanks only has none
    // left after trimming either.
    return trimmed(address).empty();
}

std::string resolveRecommendAddress(const std::optional<std::string>& fromSettings, std::string_view fromBuild)
{
    return std::string(trimmed(fromSettings ? std::string_view(*fromSettings) : fromBuild));
}

std::string recommendAddress(const storage::Settings& settings)
{
    return resolveRecommendAddress(settings.find(storage::keys::RecommendAddress), build::RecommendAddress);
}

} // namespace tarno::web
