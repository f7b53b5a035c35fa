#pragma once
// One INI file read and written the way Windows profile files behave, since
// our settings files are shared with the Windows build and users' old files:
// - an absent file, section or key reads as empty text;
// - a write creates the file and the section when needed and replaces only
//   that key, keeping every other line, comment and the key order;
// - section and key names match without regard to ASCII letter case;
// - text on disk is GBK/GB18030 (see platform/TextCodec.h), values here UTF-8.
// Every write replaces the whole file atomically; a file that is there but
// cannot be read is left as it is and the write fails. A line break in a
// value is stored as a space.
//
// Not thread-safe; the UI thread owns all settings access.

#include <optional>
#include <string>
#include <string_view>

namespace tarno::storage {

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& path() const { return filePath; }

    // Empty when absent.
    std::string read(std::string_view section, std::string_view key) const;
    // Tells an absent key from one stored empty.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    // Windows' text-to-integer: leading blanks, optional sign, digits; anything
    // else (or nothing) counts as 0.
    int readInt(std::string_view section, std::string_view key) const;

    bool write(std::string_view section, std::string_view key, std::string_view value);
    bool writeInt(std::string_view section, std::string_view key, long long value);

private:
    std::string filePath;
};

int textToInt(std::string_view text);

} // namespace tarno::storage
