#include "web/WebAddress.h"

#include <algorithm>

namespace tarno::web {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

} // namespace

bool isWebAddress(std::string_view text)
{
    // A blank or control character could make the opener see a different
    // address than the one checked here.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f)
            return false;
    std::string_view rest;
    if (startsWithNoCase(text, "http://"))
        rest = text.substr(7);
    else if (startsWithNoCase(text, "https://"))
        rest = text.substr(8);
    else
        return false;
    // "https:///etc/passwd" has no host; some openers read it as a local path.
    return !rest.empty() && rest.front() != '/' && rest.front() != '\\' && rest.front() != '?' && rest.front() != '#';
}

} // namespace tarno::web
