#pragma once
// Reading an archive's entries one after the other, as voice packs arrive:
// zip, 7z, rar (4 and 5), and tar, plain or compressed with gzip, bzip2 or
// xz. Nothing is unpacked to disk here: the caller reads each entry's bytes
// and decides where they go.
//
// One reader is used by one thread at a time; readers are independent.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarno::platform {

struct ArchiveEntry {
    enum class Type { File, Folder, Link, Other };
    // The path as the archive holds it, '/' between folders. Formats that
    // store Unicode names (7z, rar, a zip entry flagged UTF-8) give UTF-8;
    // a zip entry without the flag gives the bytes the packing system wrote
    // (GBK on a Chinese Windows), for the caller to decode.
    std::string path;
    Type type = Type::Other;
    // The unpacked size the archive states, when it states one. A hostile
    // archive may state less than its data holds.
    std::optional<std::uint64_t> size;
    bool encrypted = false;
};

enum class ArchiveError {
    None,
    Unreadable,   // the file cannot be opened or read
    NotAnArchive, // none of the formats above
    Encrypted,    // needs a password
    Broken,       // truncated or damaged
};

class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    // The next entry; nullopt at the end or on an error (error() tells).
    virtual std::optional<ArchiveEntry> next() = 0;
    // Up to `n` bytes of the current entry; 0 at its end, -1 on an error.
    virtual std::ptrdiff_t read(void* out, std::size_t n) = 0;
    virtual ArchiveError error() const = 0;
    // The library's own words for the last error, for the curious.
    virtual std::string errorText() const = 0;
};

// nullptr, with the reason in `why`, when the file cannot be read as an
// archive of a supported format.
std::unique_ptr<ArchiveReader> openArchive(const std::string& path, ArchiveError& why);

} // namespace tarno::platform
