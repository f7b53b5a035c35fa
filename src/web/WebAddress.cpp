#include "web/WebAddress.h"

#include <algorithm>
#include <optional>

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

// The next code point of UTF-8 text, or nothing when the bytes are not UTF-8
// (overlong forms, surrogates and cut sequences included).
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size())
        return std::nullopt;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    at += length;
    return cp;
}

// Blanks, controls, and the invisible formatting characters that can make an
// address read differently from what it is (a right-to-left override shows
// its tail reversed).
bool isBlankOrControl(char32_t c)
{
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD)
        return true;
    switch (c) {
    case 0x061C: case 0x1680: case 0x180E: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        break;
    }
    return (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A host name as browsers and the opener take it: dot-separated labels of
// letters, digits and inner hyphens (letters beyond ASCII included), with at
// most a trailing dot.
bool isHostName(std::string_view host)
{
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!isAsciiAlnum(c) && c != '-' && static_cast<unsigned char>(c) < 0x80)
                return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

bool isIpv4(std::string_view text)
{
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) {
                return c >= '0' && c <= '9';
            }))
            return false;
        if (std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            return parts == 4;
        start = dot + 1;
    }
}

// An IPv6 address between the brackets of a host: eight groups, or fewer
// with one "::", the last two may be an IPv4 address.
bool isIpv6(std::string_view text)
{
    const std::size_t gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos)
        return false;
    int groups = 0;
    auto countGroups = [&](std::string_view side, bool mayEndInIpv4) {
        if (side.empty())
            return true;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = side.find(':', start);
            const std::string_view group = side.substr(start, colon == std::string_view::npos ? side.npos : colon - start);
            if (colon == std::string_view::npos && mayEndInIpv4 && group.find('.') != std::string_view::npos) {
                if (!isIpv4(group))
                    return false;
                groups += 2;
                return true;
            }
            if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), isHexDigit))
                return false;
            ++groups;
            if (colon == std::string_view::npos)
                return true;
            start = colon + 1;
        }
    };
    if (gap == std::string_view::npos)
        return countGroups(text, true) && groups == 8;
    return countGroups(text.substr(0, gap), false) && countGroups(text.substr(gap + 2), true) && groups <= 7;
}

bool isPort(std::string_view digits)
{
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return digits.empty() || std::stoi(std::string(digits)) <= 65535;
}

// host[:port] after any user information.
bool isHostAndPort(std::string_view hostPort)
{
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos || !isIpv6(hostPort.substr(1, close - 1)))
            return false;
        const std::string_view after = hostPort.substr(close + 1);
        return after.empty() || (after.front() == ':' && isPort(after.substr(1)));
    }
    const std::size_t colon = hostPort.find(':');
    if (colon == std::string_view::npos)
        return isHostName(hostPort);
    return isHostName(hostPort.substr(0, colon)) && isPort(hostPort.substr(colon + 1));
}

struct Parts {
    std::string_view scheme;    // "http://" or "https://" as written
    std::string_view userInfo;  // with its '@', may be empty
    std::string_view hostPort;
    std::string_view rest;      // path, query and fragment
};

std::optional<Parts> split(std::string_view text)
{
    Parts parts;
    if (startsWithNoCase(text, "http://"))
        parts.scheme = text.substr(0, 7);
    else if (startsWithNoCase(text, "https://"))
        parts.scheme = text.substr(0, 8);
    else
        return std::nullopt;
    const std::string_view afterScheme = text.substr(parts.scheme.size());
    const std::size_t end = afterScheme.find_first_of("/?#");
    const std::string_view authority = afterScheme.substr(0, end);
    parts.rest = end == std::string_view::npos ? std::string_view() : afterScheme.substr(end);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        parts.userInfo = authority.substr(0, at + 1);
        parts.hostPort = authority.substr(at + 1);
    } else {
        parts.hostPort = authority;
    }
    return parts;
}

// Percent-encodes every byte a strict reader of addresses refuses; `keep`
// lists the delimiters that stay as they are in this part. A "%" stays only
// where two hex digits follow it.
void appendEncoded(std::string& out, std::string_view part, std::string_view keep)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        const bool unreserved = isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
        const bool subDelimiter = std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
        const bool escape = c == '%' && i + 2 < part.size() && isHexDigit(part[i + 1]) && isHexDigit(part[i + 2]);
        if (unreserved || subDelimiter || escape || keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
}

} // namespace

bool isWebAddress(std::string_view text)
{
    // A blank or control character could make the opener see a different
    // address than the one checked here, or the user read a different one.
    for (std::size_t at = 0; at < text.size();) {
        const auto c = nextCodePoint(text, at);
        if (!c || isBlankOrControl(*c))
            return false;
    }
    const auto parts = split(text);
    // "https:///etc/passwd" has no host; some openers read it as a local path.
    return parts && isHostAndPort(parts->hostPort);
}

std::string encodeWebAddress(std::string_view text)
{
    const auto parts = split(text);
    if (!parts)
        return std::string(text);
    std::string out(parts->scheme);
    if (!parts->userInfo.empty()) {
        appendEncoded(out, parts->userInfo.substr(0, parts->userInfo.size() - 1), ":");
        out += '@';
    }
    out += parts->hostPort; // a host name that passed the check needs no encoding
    const std::size_t hash = parts->rest.find('#');
    const std::string_view pathAndQuery = parts->rest.substr(0, hash);
    const std::size_t question = pathAndQuery.find('?');
    appendEncoded(out, pathAndQuery.substr(0, question), ":@/");
    if (question != std::string_view::npos) {
        out += '?';
        appendEncoded(out, pathAndQuery.substr(question + 1), ":@/?");
    }
    if (hash != std::string_view::npos) {
        out += '#';
        appendEncoded(out, parts->rest.substr(hash + 1), ":@/?");
    }
    return out;
}

bool openWebAddress(platform::Shell& shell, std::string_view text)
{
    if (!isWebAddress(text))
        return false;
    shell.open(encodeWebAddress(text));
    return true;
}

} // namespace tarno::web
