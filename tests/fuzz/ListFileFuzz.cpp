// The list file both ways. Any file read, written and read again gives the
// same rows. Rows made from the input (as a user's clips would be) come
// back from the file they are saved in, character by character.

#include "FuzzChecks.h"
#include "cliplist/ListFile.h"
#include "storage/IniFile.h"

#include <algorithm>
#include <string>

using namespace tarno;
using cliplist::ClipEntry;

namespace {

// Callers keep "|" and line breaks out of names (see ClipImporter); a zero
// byte would end the file's text.
std::string fieldText(std::string_view text)
{
    std::string out(text);
    std::erase_if(out, [](char c) { return c == '|' || c == '\r' || c == '\n' || c == '\0'; });
    return out;
}

std::vector<std::string_view> split(std::string_view text, char at, std::size_t most)
{
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < most) {
        std::size_t end = text.find(at);
        if (end == std::string_view::npos)
            break;
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    pieces.push_back(text);
    return pieces;
}

// One row per input line: name, hotkey text, path and hotkey code, tab apart.
std::vector<ClipEntry> rowsFrom(std::string_view input)
{
    std::vector<ClipEntry> rows;
    for (std::string_view line : split(input, '\n', 64)) {
        auto fields = split(line, '\t', 4);
        fields.resize(4);
        ClipEntry row;
        row.number = std::to_string(rows.size());
        row.name = fieldText(fields[0]);
        row.hotkeyText = fieldText(fields[1]);
        row.path = fieldText(fields[2]);
        row.hotkey = storage::textToInt(fields[3]);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool savedAndRead(const ClipEntry& before, const ClipEntry& after)
{
    return after.number == before.number && after.hotkey == before.hotkey
        && fuzz::survivesCodePage(before.name, after.name) && fuzz::survivesCodePage(before.hotkeyText, after.hotkeyText)
        && fuzz::survivesCodePage(before.path, after.path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::vector<ClipEntry> read = cliplist::parseListFile(input);
    const std::string written = cliplist::formatListFile(read);
    FUZZ_CHECK(cliplist::parseListFile(written) == read);
    FUZZ_CHECK(cliplist::formatListFile(cliplist::parseListFile(written)) == written);

    const std::vector<ClipEntry> rows = rowsFrom(input);
    const bool allText = std::all_of(rows.begin(), rows.end(), [](const ClipEntry& r) {
        return fuzz::codePoints(r.name) && fuzz::codePoints(r.hotkeyText) && fuzz::codePoints(r.path);
    });
    if (!allText)
        return 0;
    const std::vector<ClipEntry> back = cliplist::parseListFile(cliplist::formatListFile(rows));
    FUZZ_CHECK(back.size() == rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        FUZZ_CHECK(savedAndRead(rows[i], back[i]));
    return 0;
}
