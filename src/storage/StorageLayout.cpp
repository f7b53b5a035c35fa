/*
 * Normalises the base folders once, in the constructor, so that every path can then be built by
 * plain concatenation; nothing here touches the disk or creates a folder.
 */
#include "storage/StorageLayout.h"

namespace tarno::storage {
namespace {

std::string withSlash(std::string folder)
{
    // The empty test must come first, since back() on an empty string is undefined; an empty
    // folder becomes "/".
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

} // namespace

StorageLayout::StorageLayout(platform::Paths p) : paths(std::move(p))
{
    paths.documents = withSlash(paths.documents);
    paths.temporary = withSlash(paths.temporary);
    // Kept without a trailing slash, unlike the two above; the size test leaves a bare "/" intact,
    // while "/opt/app//" becomes "/opt/app".
    while (paths.runDirectory.size() > 1 && paths.runDirectory.back() == '/')
        paths.runDirectory.pop_back();
}

std::string StorageLayout::documentsFolder() const { return paths.documents; }
std::string StorageLayout::settingsFile() const { return paths.documents + "Duro.ini"; }
std::string StorageLayout::instanceFile() const { return paths.documents + "RURU.ini"; }
std::string StorageLayout::programFolder() const { return paths.documents + "DURO/"; }
std::string StorageLayout::musicFolder() const { return programFolder() + "Music/"; }
std::string StorageLayout::listFile() const { return musicFolder() + "MuList.txt"; }
std::string StorageLayout::storageReadme() const { return musicFolder() + "1A此目录文件请不要随意删除！.txt"; }
std::string StorageLayout::checkFolder() const { return paths.documents + "TRNPZ/"; }
std::string StorageLayout::audioStoreFolder() const { return checkFolder() + "音频存储/"; }

} // namespace tarno::storage
