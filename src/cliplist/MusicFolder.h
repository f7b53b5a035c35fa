#pragma once
// Checks that keep deletions inside the music folder.

#include <filesystem>

namespace tarno::storage {
class StorageLayout;
}

namespace tarno::cliplist {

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
