#pragma once
// The list file "MuList.txt": one line per clip, "name|hotkey text|path|code"
// and CR LF, in the local code page (see platform/TextCodec.h). These two
// functions are the whole format; ClipList does the file I/O around them.

#include "cliplist/ClipEntry.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarno::cliplist {

// The file's bytes for these rows: every line ends with CR LF, an empty list
// is an empty file. Fields go out as they are (no quoting), so callers keep
// "|", CR and LF out of names; see ClipImporter.
std::string formatListFile(const std::vector<ClipEntry>& rows);

// Rows read back from file bytes. Tolerant of files from other programs:
// text ends at the first zero byte, lines with fewer than three fields are
// skipped, a missing or non-numeric code is 0, fields after the fourth are
// ignored and a last line without CR LF still counts. Row numbers are the
// 0-based positions counted from firstNumber.
std::vector<ClipEntry> parseListFile(std::string_view bytes, int firstNumber = 0);

} // namespace tarno::cliplist
