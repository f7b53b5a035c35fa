#pragma once
// What has been measured of each clip, and each clip's own gain, kept in a
// file of ours beside the list file so that a clip is measured once, not at
// every start. The list file stays as it is.
//
// A clip is known by its file name; its measure holds only while the file
// has the size and modification time it was measured at, while its own
// gain stays with the name whatever happens to the file.
//
// The file is plain ASCII: bytes of a name outside printable ASCII are
// written as %XX. It starts with a line of its own; a file without it, or
// with any line that does not read back exactly, is ignored whole and
// rebuilt, never trusted in part.
//
// Not thread-safe; the owner serialises access.

#include "audio/ClipAnalysis.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tarno::audio {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds of the file system's clock
    bool operator==(const FileStamp&) const = default;
};
// nullopt when there is no regular file at `path`.
std::optional<FileStamp> stampOf(const std::string& path);

struct CachedClip {
    FileStamp stamp;
    std::optional<ClipMeasure> measure; // nullopt: not measured
    int gainDb = 0;                     // the clip's own, MinClipGainDb..MaxClipGainDb
    bool operator==(const CachedClip&) const = default;
};

using LoudnessEntries = std::map<std::string, CachedClip>;

// The file's text for these entries, and back; nullopt for text that is
// not such a file (foreign, damaged, cut short).
std::string formatLoudnessCache(const LoudnessEntries& entries);
std::optional<LoudnessEntries> parseLoudnessCache(const std::string& text);

// The name a clip is known by in the cache.
std::string cacheKey(const std::string& path);

// The cache's file name in the list file's folder.
inline constexpr const char* LoudnessCacheName = "MuLoud.txt";

class LoudnessCache {
public:
    explicit LoudnessCache(std::string file) : file(std::move(file)) {}

    // Reads the file; a missing, unreadable or foreign one leaves it empty.
    void load();
    // Atomically; false when it could not be written.
    bool save() const;
    // The same in two steps, for a caller that writes on another thread:
    // the text of the entries now, and writing such a text (any thread).
    std::string text() const { return formatLoudnessCache(known); }
    bool writeText(const std::string& text) const;

    // The measure of the file at `path` as it is now; nullopt when it was
    // never measured or has changed since.
    std::optional<ClipMeasure> measureFor(const std::string& path) const;
    bool needsMeasure(const std::string& path) const;
    void setMeasure(const std::string& path, const FileStamp& stamp, const ClipMeasure& measure);

    int gainFor(const std::string& path) const;
    void setGain(const std::string& path, int gainDb);

    // False when there was nothing to forget.
    bool forget(const std::string& path) { return known.erase(cacheKey(path)) > 0; }
    bool forgetAll()
    {
        const bool any = !known.empty();
        known.clear();
        return any;
    }

    const LoudnessEntries& entries() const { return known; }

private:
    std::string file;
    LoudnessEntries known;
};

} // namespace tarno::audio
