#pragma once
// Where every file and folder of the program lives, built in one place from
// the three base folders. All paths are UTF-8 text; folders end with '/'.

#include "platform/Paths.h"

#include <string>

namespace tarno::storage {

class StorageLayout {
public:
    explicit StorageLayout(platform::Paths paths);

    const platform::Paths& base() const { return paths; }

    std::string documentsFolder() const;  // with a trailing '/'
    std::string settingsFile() const;     // Duro.ini
    std::string instanceFile() const;     // RURU.ini
    std::string programFolder() const;    // DURO/
    std::string musicFolder() const;      // DURO/Music/
    std::string listFile() const;         // DURO/Music/MuList.txt
    std::string storageReadme() const;    // DURO/Music/1A此目录文件请不要随意删除！.txt
    std::string checkFolder() const;      // TRNPZ/
    std::string audioStoreFolder() const; // TRNPZ/音频存储/

private:
    platform::Paths paths;
};

} // namespace tarno::storage
