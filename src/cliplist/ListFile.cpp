/*
 * Converts clip rows to the list file's bytes and back. Writing joins the fields and encodes the
 * whole text once; reading cuts at a zero byte, decodes, splits into lines and then into fields.
 * The row number is not written, so reading gives each row a new one.
 */
#include "cliplist/ListFile.h"

#include "platform/TextCodec.h"
#include "storage/IniFile.h"

namespace tarno::cliplist {

std::string formatListFile(const std::vector<ClipEntry>& rows)
{
    std::string text;
    text.reserve(rows.size() * 96);
    for (const ClipEntry& row : rows) {
        text += row.name;
        text += '|';
        text += row.hotkeyText;
        text += '|';
        text += row.path;
        text += '|';
        text += std::to_string(row.hotkey);
        text += "\r\n";
    }
    return platform::encodeLocal(text);
}

namespace {

// Gives at least one piece, and empty pieces are kept: "a||b" gives "a", "" and "b". The pieces
// are views, so the text must outlive them.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

} // namespace

std::vector<ClipEntry> parseListFile(std::string_view bytes, int firstNumber)
{
    // GB18030 never uses a zero byte inside a character, so cutting the raw
    // bytes is the same as cutting the text.
    if (size_t zero = bytes.find('\0'); zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    const std::string text = platform::decodeLocal(bytes);

    std::vector<std::string_view> lines = splitAt(text, "\r\n");
    // The closing CR LF leaves an empty last piece, which is not a line.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();

    std::vector<ClipEntry> rows;
    for (std::string_view line : lines) {
        std::vector<std::string_view> fields = splitAt(line, "|");
        if (fields.size() < 3)
            continue;
        ClipEntry row;
        // Counts the rows kept, not the lines read, so a skipped line leaves no gap in the
        // numbers.
        row.number = std::to_string(firstNumber + static_cast<int>(rows.size()));
        row.name = fields[0];
        row.hotkeyText = fields[1];
        row.path = fields[2];
        if (fields.size() >= 4)
            row.hotkey = storage::textToInt(fields[3]);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace tarno::cliplist
