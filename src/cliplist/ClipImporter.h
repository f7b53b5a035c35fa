#pragma once
// Adding clips: every MP3 and WAV of a chosen folder, or files dropped on the
// window. Each clip is copied into the music folder and its row points at the
// copy; a clip whose copy is already listed is skipped without a message.
//
// UI thread. The window passes `pump` to let pending events run between files
// (so it repaints during long drops) and `progress` to move its bar.

#include "cliplist/ClipList.h"

#include <functional>
#include <string>
#include <vector>

namespace tarno::notify {
class Toasts;
}
namespace tarno::storage {
class StorageLayout;
}

namespace tarno::cliplist {

// The name a clip's copy gets in the music folder, one that the list file
// gives back unchanged. "|", CR and LF would break its lines and fields, and
// Linux allows them in file names, so they become "｜" and spaces; bytes that
// are not UTF-8 and characters the list file's code page cannot hold become
// U+FFFD.
std::string storedFileName(const std::string& fileName);

// Whether a dropped file's extension is one of the four the drop accepts:
// ".Mp3", ".mp3", ".wav", ".MP3", exactly.
bool isAcceptedDropExtension(const std::string& fileName);

class ClipImporter {
public:
    ClipImporter(ClipList& list, notify::Toasts& toasts, const storage::StorageLayout& layout);

    std::function<void()> pump;
    // Called with (done, total) before the first file and after each file of a drop.
    std::function<void(int, int)> progress;

    // Imports the folder's "*.mp3" files, then its "*.wav" files (any letter
    // case, files only, hidden ones too, not recursive), then saves the list.
    void addFolder(const std::string& folder);

    // Adds the dropped paths with an accepted extension; saves when one was
    // accepted, otherwise tells the user which files are wanted.
    void addDropped(const std::vector<std::string>& paths);

private:
    enum class Added { Yes, Duplicate, Failed };
    Added copyIn(const std::string& source, const std::string& fileName);
    bool ensureMusicFolder();
    void runPump();

    ClipList& list;
    notify::Toasts& toasts;
    const storage::StorageLayout& layout;
};

} // namespace tarno::cliplist
