#pragma once
// Checks that keep deletions inside the music folder.

#include <filesystem>
#include <string>

namespace tarno::storage {
class StorageLayout;
}

namespace tarno::cliplist {

// Our texts are UTF-8; a path made straight from a std::string would be read
// in the ANSI code page on Windows.
inline std::filesystem::path pathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

enum class MusicFolderState {
    Missing, // nothing there (or nothing that is a folder of ours to delete)
    Present, // a real folder at documents/DURO/Music
    Unsafe,  // DURO or Music is a symbolic link or resolves elsewhere
};

// The music folder without its trailing '/', so that no call resolves a link
// named by it.
std::filesystem::path musicFolderPath(const storage::StorageLayout& layout);

MusicFolderState checkMusicFolder(const storage::StorageLayout& layout);

// True when the file's own folder is the music folder (resolved, so "..",
// and links to folders cannot smuggle a path out of it).
bool isInsideMusicFolder(const storage::StorageLayout& layout, const std::filesystem::path& file);

} // namespace tarno::cliplist
