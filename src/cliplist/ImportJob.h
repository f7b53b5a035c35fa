#pragma once
// One import of clips into the music folder: the files, folders and
// archives a user chose, dropped or named on the command line. It decides
// each clip's copy name, copies the bytes and says what it did; the list
// itself is changed by whoever listens (ClipImporter), on its own thread.
//
// A job runs on one thread from start to end, usually a worker of low
// priority; it touches nothing but files and the listener.

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarno::storage {
class StorageLayout;
}

namespace tarno::cliplist {

enum class ImportKind {
    Folder, // "添加文件": the MP3 and WAV files of one folder, or an archive chosen instead
    Drop,   // files, folders and archives dropped on the window
    Add,    // `tarno --add`: the same, with a report line for every clip and every skipped path
};

struct ImportRequest {
    ImportKind kind = ImportKind::Drop;
    std::vector<std::string> paths;
};

// Bounds on one archive, so that a zip bomb or a pack of thousands of
// files cannot fill the disk or the list: an archive over either is not
// imported at all.
struct ArchiveLimits {
    int clips = 2000;
    std::uint64_t bytes = std::uint64_t(2) << 30; // unpacked, as stated and as read
};

// Whether a file name names an archive we import: .zip, .7z, .rar, .tar,
// .tar.gz/.tgz, .tar.xz/.txz, .tar.bz2/.tbz2, in any letter case.
bool isArchiveName(const std::string& fileName);

class ImportListener {
public:
    virtual ~ImportListener() = default;
    // Before each clip is copied: its name and its place among all the
    // clips of the job (from 1).
    virtual void progress(const std::string& name, int n, int m) {}
    // A copy is in the music folder: list it.
    virtual void added(const std::string& name, const std::string& path) = 0;
    // A line for `tarno --add`: "added NAME" or "skipped PATH: why".
    virtual void report(const std::string& line) {}
    // What the user must be told, as the body of one toast.
    virtual void notice(const std::string& body) = 0;
};

struct ImportResult {
    int added = 0;
    bool save = false;               // the list is to be saved now
    bool everyPathGaveAClip = false; // each path added a clip or holds only clips already listed
    bool cancelled = false;
};

class ImportJob {
public:
    // `listed`: the paths of the list's rows as the job starts. `cancel`,
    // when set, stops the job between clips; an archive half done is
    // taken back whole.
    ImportJob(const storage::StorageLayout& layout, std::vector<std::string> listed,
              const std::atomic<bool>* cancel = nullptr, ArchiveLimits limits = {});
    ~ImportJob();
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    ImportResult run(const ImportRequest& request, ImportListener& listener);

private:
    struct Clip;
    struct Source;
    enum class Placed { New, Duplicate, Failed };

    Source classify(const std::string& path, ImportKind kind);
    void listFolder(Source& source);
    void scanArchive(Source& source);
    bool ensureMusicFolder();
    bool cancelled() const;
    void copySource(Source& source);
    void copyFile(Source& source, Clip& clip);
    void copyArchive(Source& source);
    Placed place(const std::string& wanted, const std::string& bytesPath, const std::string& sourcePath,
                 std::string& name);
    void listCopy(Source& source, const std::string& name, const std::string& sourcePath);

    const storage::StorageLayout& layout;
    std::unordered_set<std::string> listed;
    std::unordered_map<std::string, std::string> sourceOfCopy; // copy path -> source path, this job's
    const std::atomic<bool>* cancelFlag;
    ArchiveLimits limits;
    ImportListener* listener = nullptr;
    std::vector<std::string> unreadable; // names for the toast
    std::vector<std::string> notices;
    int done = 0;
    int total = 0;
};

} // namespace tarno::cliplist
