#pragma once
// Folder tests and creation on UTF-8 paths, for the storage checks at start.

#include <string>

namespace tarno::platform {

bool isFolder(const std::string& path);

// Creates every missing level. True when the folder exists afterwards, so a
// regular file in the way is a failure.
bool createFolders(const std::string& path);

} // namespace tarno::platform
