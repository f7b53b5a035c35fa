// INI read and write on a real file. The input is "section\0key\0value\0file
// bytes". Writing one key of a file, whatever the file holds, leaves every
// other key reading as before, and the key reads back what was written
// (blanks at the ends and one pair of quotes dropped as Windows does; a
// line break stored as a blank).

#include "FuzzChecks.h"
#include "platform/TextCodec.h"
#include "storage/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>

using namespace tarno;

namespace {

const std::string& scratchFile()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarno-fuzz-ini.XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            fuzz::fail("no scratch file", __FILE__, __LINE__);
        close(fd);
        return pattern;
    }();
    return path;
}

struct RemoveScratch {
    ~RemoveScratch() { unlink(scratchFile().c_str()); }
} removeScratch;

std::string_view trim(std::string_view s)
{
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool sameNameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Names the program uses: letters, digits, "_", "." or Chinese, nothing the
// file format gives a meaning to, and spelled the same after the code page.
bool plainName(std::string_view name)
{
    if (name.empty() || !fuzz::codePoints(name))
        return false;
    for (unsigned char c : name)
        if (c < 0x80 && !std::isalnum(c) && c != '_' && c != '.')
            return false;
    return platform::decodeLocal(platform::encodeLocal(name)) == name;
}

// Line breaks read as one blank, runs of blanks as one.
std::string withoutBreaks(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out.push_back(c);
    }
    return out;
}

std::string expectedRead(std::string_view value)
{
    std::string_view v = trim(value);
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// The [section] and key names the file seems to hold, as the reader might
// see them; those it does not see simply read as absent before and after.
std::vector<std::pair<std::string, std::string>> namesIn(std::string_view bytes)
{
    const std::string text = platform::decodeLocal(bytes);
    std::vector<std::pair<std::string, std::string>> names;
    std::string section;
    std::size_t start = 0;
    while (start < text.size() && names.size() < 32) {
        std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view line = trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.starts_with('[') && line.find(']') != std::string_view::npos)
            section = trim(line.substr(1, line.find(']') - 1));
        else if (std::size_t eq = line.find('='); eq != std::string_view::npos)
            names.emplace_back(section, trim(line.substr(0, eq)));
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[4] = {"Section", "Key", "", ""};
    for (int i = 0; i < 4; ++i) {
        std::size_t end = i < 3 ? input.find('\0') : std::string_view::npos;
        if (end == std::string_view::npos) {
            parts[i] = input;
            break;
        }
        parts[i] = input.substr(0, end);
        input.remove_prefix(end + 1);
    }
    const auto [section, key, value, content] = parts;

    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
    storage::IniFile ini(scratchFile());
    const auto others = namesIn(content);
    std::vector<std::optional<std::string>> before;
    for (const auto& [s, k] : others)
        before.push_back(ini.find(s, k));

    const bool written = ini.write(section, key, value);
    if (!plainName(section) || !plainName(key))
        return 0;
    FUZZ_CHECK(written);

    for (std::size_t i = 0; i < others.size(); ++i) {
        const auto& [s, k] = others[i];
        if (!(sameNameNoCase(s, section) && sameNameNoCase(k, key)))
            FUZZ_CHECK(ini.find(s, k) == before[i]);
    }

    const auto readBack = ini.find(section, key);
    FUZZ_CHECK(readBack);
    if (!fuzz::codePoints(value))
        return 0;
    FUZZ_CHECK(readBack->find_first_of("\r\n") == std::string::npos);
    if (value.find_first_of("\r\n") == std::string_view::npos)
        FUZZ_CHECK(fuzz::survivesCodePage(expectedRead(value), *readBack));
    else
        FUZZ_CHECK(fuzz::survivesCodePage(expectedRead(withoutBreaks(value)), withoutBreaks(*readBack)));
    return 0;
}
