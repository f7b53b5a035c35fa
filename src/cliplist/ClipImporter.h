#pragma once
// Adding clips: every MP3 and WAV of a chosen folder or archive, files,
// folders and archives dropped on the window, or named by `tarno --add`.
// Each clip is copied into the music folder and its row points at the
// copy; a clip already listed (the same source, or the same bytes) is
// skipped without a message, and different clips that would share a name
// get numbered names.
//
// The copying is an ImportJob. Run here it happens on the calling thread;
// the window runs jobs on a worker (ImportRunner) and hands what they say
// to listAdded, showNotice and finish here, on the UI thread.

#include "cliplist/ClipList.h"
#include "cliplist/ClipNames.h"
#include "cliplist/ImportJob.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarno::notify {
class Toasts;
}
namespace tarno::storage {
class StorageLayout;
}

namespace tarno::cliplist {

// Whether a dropped file's extension is one of the four the drop accepts:
// ".Mp3", ".mp3", ".wav", ".MP3", exactly.
bool isAcceptedDropExtension(const std::string& fileName);

class ClipImporter {
public:
    ClipImporter(ClipList& list, notify::Toasts& toasts, const storage::StorageLayout& layout);

    // Called with (name, n, m) before each clip is copied, and ("", 0, m)
    // before the first.
    std::function<void(const std::string&, int, int)> progress;
    ArchiveLimits archiveLimits;

    // Imports the folder's "*.mp3" files, then its "*.wav" files (any letter
    // case, files only, hidden ones too, not recursive), or the clips of an
    // archive chosen instead of a folder, then saves the list.
    void addFolder(const std::string& folder);

    // Adds the dropped clips, folders and archives; saves when one was
    // accepted, otherwise tells the user which files are wanted.
    void addDropped(const std::vector<std::string>& paths);

    // `tarno --add`: each line of the report goes to `report` as it is made.
    ImportResult addPaths(const std::vector<std::string>& paths,
                          const std::function<void(const std::string&)>& report = {});

    // Runs a job here, on this thread.
    ImportResult run(const ImportRequest& request, const std::function<void(const std::string&)>& report = {});

    // For a job run on another thread: the job, made from the list as it is
    // now, and what it says, applied here.
    std::unique_ptr<ImportJob> makeJob(const std::atomic<bool>* cancel) const;
    std::vector<std::string> listedPaths() const;
    void listAdded(const std::string& name, const std::string& path);
    void showNotice(const std::string& body);
    void finish(const ImportResult& result);

private:
    ClipList& list;
    notify::Toasts& toasts;
    const storage::StorageLayout& layout;
};

} // namespace tarno::cliplist
