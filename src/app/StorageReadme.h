#pragma once
// The notice left in the music folder that asks users not to delete it.

#include <string>

namespace tarno::app {

// The notice's exact bytes (GBK text, no line break).
std::string storageReadmeBytes(const std::string& siteAddress, const std::string& communityGroupNumber);

// Rewritten at every start. The music folder is not created for it: without
// the folder there is simply no notice (returns false).
bool writeStorageReadme(const std::string& path, const std::string& siteAddress, const std::string& communityGroupNumber);

} // namespace tarno::app
