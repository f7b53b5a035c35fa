#pragma once
// Whole-file reads and crash-safe writes. A write goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the target, so a
// crash or a full disk leaves either the old or the new file, never a torn one.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarno::platform {

// nullopt when the file is missing or cannot be read to its end; `missing`,
// when given, tells those two apart.
std::optional<std::string> readWholeFile(const std::string& path, bool* missing = nullptr);

// Fails (returns false, target untouched) when the folder does not exist.
bool writeFileAtomic(const std::string& path, std::string_view bytes);

// The same for a file written in pieces (a large one, or one that comes out
// of an archive): nothing appears at `path` until commit(). Dropped before
// that, it leaves nothing behind.
class AtomicFile {
public:
    virtual ~AtomicFile() = default;
    virtual bool write(const void* data, std::size_t n) = 0;
    // Flushes the bytes to disk and renames them over the target. Without
    // `syncFolder` the new name may still be lost in a crash: for a caller
    // placing many files, who syncs the folder once when done.
    virtual bool commit(bool syncFolder = true) = 0;
};
// nullptr when no file can be made in the folder.
std::unique_ptr<AtomicFile> createAtomicFile(const std::string& path);
// Makes the renames in a folder reach the disk.
bool syncFolder(const std::string& folder);

} // namespace tarno::platform
