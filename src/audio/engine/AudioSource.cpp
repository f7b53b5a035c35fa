#include "audio/engine/AudioSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarno::audio::engine {
namespace {

class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t length) : fd(fd), length(length) {}
    ~FileSource() override { ::close(fd); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return length; }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) const override
    {
        if (offset >= length)
            return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, length - offset));
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd, static_cast<char*>(out) + done, n - done, static_cast<off_t>(offset + done));
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    int fd;
    std::uint64_t length;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t length)
        : bytes(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length)
    {
    }
    std::uint64_t size() const override { return bytes.size(); }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) const override
    {
        // An empty read may come with no buffer at all (an empty vector's
        // data()), which memcpy must never see.
        if (n == 0 || offset >= bytes.size())
            return 0;
        n = std::min<std::size_t>(n, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(out, bytes.data() + offset, n);
        return n;
    }

private:
    std::vector<unsigned char> bytes;
};

} // namespace

std::shared_ptr<ByteSource> openFileSource(const std::string& path)
{
    if (path.empty())
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::shared_ptr<ByteSource> memorySource(const void* data, std::size_t length)
{
    if (!data && length > 0)
        return nullptr;
    return std::make_shared<MemorySource>(data, length);
}

void SplicedSource::addBytes(std::string bytes)
{
    Piece p;
    p.start = total;
    p.length = bytes.size();
    p.bytes = std::move(bytes);
    p.literal = true;
    total += p.length;
    pieces.push_back(std::move(p));
}

void SplicedSource::addRange(std::uint64_t offset, std::uint64_t length)
{
    const std::uint64_t baseSize = base->size();
    if (offset >= baseSize)
        return;
    length = std::min(length, baseSize - offset);
    Piece p;
    p.start = total;
    p.length = length;
    p.baseOffset = offset;
    total += length;
    pieces.push_back(std::move(p));
}

std::size_t SplicedSource::readAt(std::uint64_t offset, void* out, std::size_t n) const
{
    std::size_t done = 0;
    for (const Piece& p : pieces) {
        if (done == n)
            break;
        const std::uint64_t at = offset + done;
        if (at >= p.start + p.length || at < p.start)
            continue;
        const std::uint64_t inPiece = at - p.start;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, p.length - inPiece));
        std::size_t got = 0;
        if (p.literal) {
            std::memcpy(static_cast<char*>(out) + done, p.bytes.data() + inPiece, take);
            got = take;
        } else {
            got = base->readAt(p.baseOffset + inPiece, static_cast<char*>(out) + done, take);
        }
        done += got;
        if (got < take)
            break;
    }
    return done;
}

std::size_t SourceCursor::read(void* out, std::size_t n)
{
    constexpr std::size_t BufferBytes = 64 * 1024;
    auto* to = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < n) {
        if (position >= bufferAt && position < bufferAt + buffer.size()) {
            const auto at = static_cast<std::size_t>(position - bufferAt);
            const std::size_t take = std::min(n - done, buffer.size() - at);
            std::memcpy(to + done, buffer.data() + at, take);
            done += take;
            position += take;
            continue;
        }
        if (n - done >= BufferBytes) {
            const std::size_t got = source->readAt(position, to + done, n - done);
            done += got;
            position += got;
            break;
        }
        buffer.resize(BufferBytes);
        buffer.resize(source->readAt(position, buffer.data(), BufferBytes));
        bufferAt = position;
        if (buffer.empty())
            break;
    }
    return done;
}

std::int64_t SourceCursor::seek(std::int64_t offset, int whence)
{
    const auto size = static_cast<std::int64_t>(source->size());
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(position) : size;
    const std::int64_t target = base + offset;
    if (target < 0 || target > size)
        return -1;
    position = static_cast<std::uint64_t>(target);
    return target;
}

} // namespace tarno::audio::engine
