#include "storage/IniFile.h"

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

#include <climits>
#include <vector>

namespace tarno::storage {
namespace {

// Lines are kept as the bytes on disk, so a write leaves every line it does
// not change exactly as it was (even bytes that are not valid text); they
// are decoded only for matching.
struct Line {
    std::string text;      // decoded (UTF-8), without its line break
    std::string raw;       // the same line as stored
    std::string lineBreak; // "\r\n", "\n", "\r" or "" for a last line without one
};

std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            std::string raw = text.substr(start);
            lines.push_back({platform::decodeLocal(raw), raw, ""});
            break;
        }
        size_t breakLen = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        std::string raw = text.substr(start, end - start);
        lines.push_back({platform::decodeLocal(raw), raw, text.substr(end, breakLen)});
        start = end + breakLen;
    }
    return lines;
}

std::string_view trim(std::string_view s)
{
    constexpr std::string_view Blank = " \t";
    size_t a = s.find_first_not_of(Blank);
    if (a == std::string_view::npos)
        return {};
    size_t b = s.find_last_not_of(Blank);
    return s.substr(a, b - a + 1);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

// "[name]" → name; anything else → nullopt.
std::optional<std::string_view> sectionName(std::string_view line)
{
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line)
{
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    std::string_view key = trim(line.substr(0, eq));
    if (key.empty() || key.front() == ';')
        return std::nullopt;
    std::string_view value = trim(line.substr(eq + 1));
    // Windows drops one pair of quotes around a whole value.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return KeyLine{key, value};
}

struct Located {
    std::optional<size_t> sectionLine; // index of the "[section]" line
    std::optional<size_t> keyLine;     // index of the key's line inside it
    size_t sectionEnd = 0;             // index after the last key/line with content of the section
};

// The first section of that name wins, as in Windows.
Located locate(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Located at;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionName(lines[i].text);
        if (!at.sectionLine) {
            if (name && equalsNoCase(*name, section)) {
                at.sectionLine = i;
                at.sectionEnd = i + 1;
            }
            continue;
        }
        if (name)
            break;
        if (!trim(lines[i].text).empty())
            at.sectionEnd = i + 1;
        if (!at.keyLine) {
            auto kv = keyLine(lines[i].text);
            if (kv && equalsNoCase(kv->key, key))
                at.keyLine = i;
        }
    }
    return at;
}

std::vector<Line> loadLines(const std::string& path)
{
    auto bytes = platform::readWholeFile(path);
    if (!bytes)
        return {};
    return splitLines(*bytes);
}

// A line break inside a value would start new lines, even new sections.
std::string oneLine(std::string_view value)
{
    std::string out(value);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

} // namespace

int textToInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

IniFile::IniFile(std::string path) : filePath(std::move(path)) {}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const
{
    auto lines = loadLines(filePath);
    Located at = locate(lines, section, key);
    if (!at.keyLine)
        return std::nullopt;
    return std::string(keyLine(lines[*at.keyLine].text)->value);
}

std::string IniFile::read(std::string_view section, std::string_view key) const
{
    return find(section, key).value_or(std::string());
}

int IniFile::readInt(std::string_view section, std::string_view key) const
{
    return textToInt(read(section, key));
}

bool IniFile::write(std::string_view section, std::string_view key, std::string_view value)
{
    // A file that is there but cannot be read is not an empty one: writing
    // it would replace every other setting with this one key.
    bool missing = false;
    auto existing = platform::readWholeFile(filePath, &missing);
    if (!existing && !missing)
        return false;
    auto lines = existing ? splitLines(*existing) : std::vector<Line>{};
    Located at = locate(lines, section, key);
    std::string text = std::string(key) + "=" + oneLine(value);
    Line newLine{text, platform::encodeLocal(text), "\r\n"};
    if (at.keyLine) {
        lines[*at.keyLine].text = newLine.text;
        lines[*at.keyLine].raw = newLine.raw;
    } else {
        if (!at.sectionLine) {
            if (!lines.empty() && lines.back().lineBreak.empty())
                lines.back().lineBreak = "\r\n";
            std::string header = "[" + std::string(section) + "]";
            lines.push_back({header, platform::encodeLocal(header), "\r\n"});
            at.sectionEnd = lines.size();
        }
        // A last line without a break gets one before we add below it.
        if (at.sectionEnd > 0 && lines[at.sectionEnd - 1].lineBreak.empty())
            lines[at.sectionEnd - 1].lineBreak = "\r\n";
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at.sectionEnd), newLine);
    }
    std::string bytes;
    for (const Line& l : lines) {
        bytes += l.raw;
        bytes += l.lineBreak;
    }
    return platform::writeFileAtomic(filePath, bytes);
}

bool IniFile::writeInt(std::string_view section, std::string_view key, long long value)
{
    return write(section, key, std::to_string(value));
}

} // namespace tarno::storage
