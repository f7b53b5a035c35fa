#pragma once
// The bytes a clip is decoded from: a file read in place (never loaded
// whole), a private copy of memory, or a view stitched from pieces of
// another source, which is how a damaged header is mended without
// touching the file.
//
// Reads may come from any one thread at a time per source object; a file
// source is only ever read with pread, so views of it may be read from
// several threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarno::audio::engine {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to `n` bytes from `offset`; returns how many (0 past the end).
    virtual std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) const = 0;
};

// nullptr when the path is not a readable regular file.
std::shared_ptr<ByteSource> openFileSource(const std::string& path);
std::shared_ptr<ByteSource> memorySource(const void* data, std::size_t length);

// A view made of literal bytes and ranges of another source, in order.
class SplicedSource final : public ByteSource {
public:
    explicit SplicedSource(std::shared_ptr<const ByteSource> base) : base(std::move(base)) {}
    void addBytes(std::string bytes);
    void addRange(std::uint64_t offset, std::uint64_t length);

    std::uint64_t size() const override { return total; }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) const override;

private:
    struct Piece {
        std::uint64_t start = 0; // position in this view
        std::uint64_t length = 0;
        std::uint64_t baseOffset = 0; // for ranges
        std::string bytes;            // for literal pieces
        bool literal = false;
    };
    std::shared_ptr<const ByteSource> base;
    std::vector<Piece> pieces;
    std::uint64_t total = 0;
};

// A read position over a source, for decoders that read sequentially.
// Small reads are served from a buffer: a decoder searching for the next
// frame reads a byte at a time, and a system call per byte made that
// search take seconds on a long stretch of junk.
struct SourceCursor {
    std::shared_ptr<const ByteSource> source;
    std::uint64_t position = 0;
    std::string buffer = {};
    std::uint64_t bufferAt = 0; // source offset of buffer[0]

    std::size_t read(void* out, std::size_t n);
    // whence as for lseek; -1 when the target lies outside the source.
    std::int64_t seek(std::int64_t offset, int whence);
};

} // namespace tarno::audio::engine
