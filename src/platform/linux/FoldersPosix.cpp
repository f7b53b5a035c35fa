#include "platform/Folders.h"

#include <filesystem>

namespace tarno::platform {

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool createFolders(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories reports a trailing '/' oddly on some library
    // versions; what counts is whether the folder is there now.
    return isFolder(path);
}

} // namespace tarno::platform
