// The check of addresses a page hands to the desktop's opener: whatever it
// accepts is an http or https address with a host and without any blank or
// control character, however the text is spelled.

#include "FuzzChecks.h"
#include "web/WebAddress.h"

#include <algorithm>
#include <cctype>
#include <string>

using namespace tarno;

namespace {

// Controls (C0, DEL, C1), Unicode's blanks, and the invisible format
// characters that change how an address reads (zero widths, direction
// marks and overrides, the byte order mark).
bool blankOrControl(char32_t c)
{
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200F)
        || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F)
        || c == 0x3000 || c == 0xFEFF;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// "user@host:port" of the address after its scheme; the host part alone.
std::string_view host(std::string_view rest)
{
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[')
        return authority;
    return authority.substr(0, authority.find(':'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!web::isWebAddress(text))
        return 0;
    // Addresses reach the check as UTF-8 from the page; other bytes say nothing.
    const auto chars = fuzz::codePoints(text);
    if (!chars)
        return 0;
    FUZZ_CHECK(std::none_of(chars->begin(), chars->end(), blankOrControl));
    const std::string start = lower(text.substr(0, 8));
    FUZZ_CHECK(start.starts_with("http://") || start.starts_with("https://"));
    // The host is judged on what the opener gets: there a backslash in the
    // user part is escaped, while a browser reading it raw would end the
    // host at it.
    const std::size_t schemeLength = start.starts_with("https://") ? 8 : 7;
    const std::string opened = web::encodeWebAddress(text);
    FUZZ_CHECK(lower(opened.substr(0, schemeLength)) == start.substr(0, schemeLength));
    FUZZ_CHECK(!host(std::string_view(opened).substr(schemeLength)).empty());
    return 0;
}
