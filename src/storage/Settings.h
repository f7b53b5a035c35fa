/*
 * Forwards each call to one IniFile, which loads the file anew every time, so nothing is cached
 * and a change made on disk shows at the next read.
 */
#pragma once
// Typed access to one of our INI files through the keys of SettingsKeys.h.

#include "storage/IniFile.h"
#include "storage/SettingsKeys.h"

#include <optional>
#include <string>

namespace tarno::storage {

class Settings {
public:
    explicit Settings(std::string iniPath) : ini(std::move(iniPath)) {}

    std::string text(SettingKey k) const { return ini.read(k.section, k.key); }
    std::optional<std::string> find(SettingKey k) const { return ini.find(k.section, k.key); }
    int number(SettingKey k) const { return ini.readInt(k.section, k.key); }

    bool setText(SettingKey k, std::string_view value) { return ini.write(k.section, k.key, value); }
    // A value beyond int is stored in full, but number() clamps it: 3000000000 reads back as
    // 2147483647.
    bool setNumber(SettingKey k, long long value) { return ini.writeInt(k.section, k.key, value); }

    const std::string& path() const { return ini.path(); }

private:
    IniFile ini;
};

} // namespace tarno::storage
