#include "audio/engine/AudioClip.h"

#include "audio/engine/AdjustedDecoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace tarno::audio::engine {

namespace {
constexpr int MaxReaders = 4;
constexpr std::size_t BlockFrames = 4096;
// Decoded inside the call that opens a file: enough to start playing and
// to prove the content decodes, little enough to keep play() quick.
constexpr std::size_t FirstFrames = 2 * BlockFrames;
// Two outputs asking for the same file this close together share a decode.
constexpr auto ShareWindow = std::chrono::seconds(1);
} // namespace

class ClipBuffer : public std::enable_shared_from_this<ClipBuffer> {
public:
    ClipBuffer(std::unique_ptr<ClipDecoder> decoder, std::shared_ptr<const ByteSource> origin, int outRate)
        : ring(std::make_unique<float[]>(AudioClip::CapacityFrames * 2)), decoder(std::move(decoder)),
          origin(std::move(origin)), outRate(outRate)
    {
    }

    // --- readers ---

    int attach()
    {
        std::lock_guard guard(readersLock);
        if (reservedEnd > AudioClip::CapacityFrames || cancelled.load())
            return -1;
        for (int i = 0; i < MaxReaders; ++i) {
            if (readers[i].used)
                continue;
            readers[i].used = true;
            readers[i].left.store(false, std::memory_order_release);
            readers[i].position.store(0, std::memory_order_release);
            ++attached;
            return i;
        }
        return -1;
    }

    void detach(int r)
    {
        std::lock_guard guard(readersLock);
        readers[r].used = false;
        if (--attached == 0)
            cancelled.store(true);
    }

    bool rewind(int r)
    {
        std::lock_guard guard(readersLock);
        if (reservedEnd > AudioClip::CapacityFrames || readers[r].left.load())
            return false;
        readers[r].position.store(0, std::memory_order_release);
        return true;
    }

    std::size_t mixInto(int r, float* out, std::size_t count, float gain, float gainStep)
    {
        // Left behind: the frames it had yet to play are being overwritten.
        if (readers[r].left.load(std::memory_order_acquire))
            return 0;
        auto& pos = readers[r].position;
        const std::uint64_t at = pos.load(std::memory_order_relaxed);
        const std::uint64_t end = written.load(std::memory_order_acquire);
        if (at >= end)
            return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - at));
        std::size_t done = 0;
        while (done < count) {
            const std::size_t slot = static_cast<std::size_t>((at + done) % AudioClip::CapacityFrames);
            const std::size_t n = std::min(count - done, AudioClip::CapacityFrames - slot);
            const float* in = ring.get() + slot * 2;
            float* o = out + done * 2;
            if (gainStep == 0.0f) {
                for (std::size_t i = 0; i < n * 2; ++i)
                    o[i] += in[i] * gain;
            } else {
                for (std::size_t i = 0; i < n; ++i, gain += gainStep) {
                    o[i * 2] += in[i * 2] * gain;
                    o[i * 2 + 1] += in[i * 2 + 1] * gain;
                }
            }
            done += n;
        }
        pos.store(at + count, std::memory_order_release);
        return count;
    }

    bool drained(int r) const
    {
        if (readers[r].left.load(std::memory_order_acquire))
            return true;
        return done.load(std::memory_order_acquire)
            && readers[r].position.load(std::memory_order_relaxed) >= written.load(std::memory_order_acquire);
    }

    std::size_t position(int r) const { return static_cast<std::size_t>(readers[r].position.load()); }

    // --- the producer (the opening call, then the worker, or a feeder) ---

    // Frames that may be written now without overwriting any that a reader
    // has yet to play (or, before any reader moved, the first frame).
    std::size_t room()
    {
        std::lock_guard guard(readersLock);
        leaveBehindStalledReaders();
        std::uint64_t floor = std::uint64_t(-1);
        for (const auto& r : readers)
            if (r.used && !r.left.load(std::memory_order_relaxed))
                floor = std::min<std::uint64_t>(floor, r.position.load(std::memory_order_acquire));
        if (floor == std::uint64_t(-1))
            floor = written.load(std::memory_order_relaxed);
        reservedEnd = std::max(reservedEnd, floor + AudioClip::CapacityFrames);
        return static_cast<std::size_t>(floor + AudioClip::CapacityFrames - written.load(std::memory_order_relaxed));
    }

    void put(const float* stereo, std::size_t count)
    {
        std::uint64_t w = written.load(std::memory_order_relaxed);
        std::size_t done = 0;
        while (done < count) {
            const std::size_t slot = static_cast<std::size_t>((w + done) % AudioClip::CapacityFrames);
            const std::size_t n = std::min(count - done, AudioClip::CapacityFrames - slot);
            std::copy_n(stereo + done * 2, n * 2, ring.get() + slot * 2);
            done += n;
        }
        written.store(w + count, std::memory_order_release);
    }

    // Each output's server reads its stream on its own: one that stops
    // reading (a suspended sink, a headset reconnecting, a network sink)
    // would stop the other output's clip too once the buffer is full. So
    // when the buffer is full and a reader is close to running dry, a reader
    // that has not played the buffer's first half is left behind: its clip
    // ends, and the others play on. Caller holds readersLock.
    void leaveBehindStalledReaders()
    {
        const std::uint64_t w = written.load(std::memory_order_relaxed);
        std::uint64_t lowest = std::uint64_t(-1), highest = 0;
        for (const auto& r : readers) {
            if (!r.used || r.left.load(std::memory_order_relaxed))
                continue;
            const std::uint64_t p = r.position.load(std::memory_order_acquire);
            lowest = std::min(lowest, p);
            highest = std::max(highest, p);
        }
        if (lowest == std::uint64_t(-1) || lowest + AudioClip::CapacityFrames - w >= BlockFrames
            || w - highest > AudioClip::CapacityFrames / 4)
            return;
        for (auto& r : readers)
            if (r.used && w - r.position.load(std::memory_order_acquire) > AudioClip::CapacityFrames / 2)
                r.left.store(true, std::memory_order_release);
    }

    // Decodes up to `limit` frames into the buffer (as room allows); false
    // once the decoder has ended.
    bool fill(std::size_t limit)
    {
        while (limit > 0) {
            const std::size_t space = std::min(room(), limit);
            if (space == 0)
                return true;
            const std::size_t want = std::min(space, BlockFrames);
            scratch.resize(want * 2);
            const std::size_t n = decoder->read(scratch.data(), want);
            if (n == 0) {
                finish();
                return false;
            }
            put(scratch.data(), n);
            limit -= std::min(limit, n);
        }
        return true;
    }

    void finish()
    {
        done.store(true, std::memory_order_release);
        decoder.reset();
    }

    void runWorker()
    {
        // Waits while the buffer is full: a quarter of it drains in about
        // this long.
        const auto nap = std::chrono::milliseconds(
            std::clamp<long>(static_cast<long>(AudioClip::CapacityFrames / 4 * 1000 / std::max(outRate, 1)), 5, 50));
        while (!cancelled.load()) {
            if (room() < BlockFrames) {
                std::this_thread::sleep_for(nap);
                continue;
            }
            if (!fill(AudioClip::CapacityFrames))
                return;
        }
        decoder.reset();
    }

    void startWorker()
    {
        std::thread([self = shared_from_this()] { self->runWorker(); }).detach();
    }

    bool isDone() const { return done.load(std::memory_order_acquire); }
    bool isCancelled() const { return cancelled.load(); }
    std::uint64_t framesWritten() const { return written.load(std::memory_order_acquire); }

    const std::shared_ptr<const ByteSource>& source() const { return origin; }
    int rate() const { return outRate; }
    // What the decoder was opened with, for a fresh decode of the same clip.
    platform::PlaybackAdjustment adjustment;

private:
    struct Reader {
        std::atomic<std::uint64_t> position{0};
        std::atomic<bool> left{false}; // set under readersLock
        bool used = false;             // under readersLock
    };

    std::unique_ptr<float[]> ring;
    std::atomic<std::uint64_t> written{0};
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};

    std::mutex readersLock;
    std::array<Reader, MaxReaders> readers;
    int attached = 0;
    std::uint64_t reservedEnd = 0; // highest frame the producer may have written up to

    std::unique_ptr<ClipDecoder> decoder; // producer only
    std::vector<float> scratch;           // producer only
    std::shared_ptr<const ByteSource> origin;
    int outRate;
};

AudioClip::AudioClip(std::shared_ptr<ClipBuffer> b, int r) : buffer(std::move(b)), reader(r) {}

AudioClip::~AudioClip()
{
    buffer->detach(reader);
}

std::size_t AudioClip::mixInto(float* out, std::size_t count, float gain, float gainStep)
{
    return buffer->mixInto(reader, out, count, gain, gainStep);
}

bool AudioClip::drained() const { return buffer->drained(reader); }
bool AudioClip::rewind() { return buffer->rewind(reader); }
std::size_t AudioClip::position() const { return buffer->position(reader); }

std::shared_ptr<AudioClip> AudioClip::share() const
{
    const int r = buffer->attach();
    return r < 0 ? nullptr : std::make_shared<AudioClip>(buffer, r);
}

std::size_t AudioClip::append(const float* stereo, std::size_t count)
{
    count = std::min(count, buffer->room());
    buffer->put(stereo, count);
    return count;
}

void AudioClip::finish() { buffer->finish(); }

std::shared_ptr<AudioClip> AudioClip::makeFed()
{
    auto b = std::make_shared<ClipBuffer>(nullptr, nullptr, 0);
    return std::make_shared<AudioClip>(b, b->attach());
}

namespace {

std::shared_ptr<AudioClip> start(std::shared_ptr<const ByteSource> source, int outRate, std::size_t inlineFrames,
                                 DecodeStatus* why, const platform::PlaybackAdjustment& adjustment = {})
{
    DecodeStatus status = DecodeStatus::Missing;
    auto decoder = openDecoder(source, outRate, &status);
    if (!decoder) {
        if (why)
            *why = status;
        return nullptr;
    }
    decoder = adjustDecoder(std::move(decoder), adjustment, outRate);
    auto buffer = std::make_shared<ClipBuffer>(std::move(decoder), std::move(source), outRate);
    buffer->adjustment = adjustment;
    auto clip = std::make_shared<AudioClip>(buffer, buffer->attach());
    const bool more = buffer->fill(inlineFrames);
    if (buffer->framesWritten() == 0) {
        if (why)
            *why = DecodeStatus::NotAudio;
        return nullptr;
    }
    if (more)
        buffer->startWorker();
    if (why)
        *why = DecodeStatus::Ok;
    return clip;
}

// Recent file decodes, for the second output to join.
struct Recent {
    std::string path;
    struct stat st {};
    int rate = 0;
    platform::PlaybackAdjustment adjustment;
    std::chrono::steady_clock::time_point when;
    std::weak_ptr<AudioClip> clip;
};
std::mutex recentLock;
std::vector<Recent> recent;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

std::shared_ptr<AudioClip> AudioClip::reopen() const
{
    if (!buffer->source())
        return nullptr;
    return start(buffer->source(), buffer->rate(), FirstFrames, nullptr, buffer->adjustment);
}

std::shared_ptr<AudioClip> decodeFile(const std::string& path, int outRate, DecodeStatus* why,
                                      const platform::PlaybackAdjustment& adjustment)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why)
            *why = DecodeStatus::Missing;
        return nullptr;
    }
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(recentLock);
        std::erase_if(recent, [&](const Recent& r) { return now - r.when > ShareWindow || r.clip.expired(); });
        for (const Recent& r : recent) {
            if (r.rate != outRate || r.path != path || r.adjustment != adjustment || !sameFile(r.st, st))
                continue;
            if (auto first = r.clip.lock())
                if (auto second = first->share()) {
                    if (why)
                        *why = DecodeStatus::Ok;
                    return second;
                }
        }
    }
    auto clip = start(openFileSource(path), outRate, FirstFrames, why, adjustment);
    if (clip) {
        std::lock_guard guard(recentLock);
        recent.push_back({path, st, outRate, adjustment, now, clip});
    }
    return clip;
}

DecodeStatus checkFile(const std::string& path)
{
    DecodeStatus why = DecodeStatus::Missing;
    auto decoder = openDecoder(openFileSource(path), 48000, &why);
    if (!decoder)
        return why;
    std::vector<float> block(BlockFrames * 2);
    return decoder->read(block.data(), BlockFrames) > 0 ? DecodeStatus::Ok : DecodeStatus::NotAudio;
}

std::shared_ptr<AudioClip> decodeMemory(const void* data, std::size_t length, int outRate, DecodeStatus* why)
{
    if (!data || length == 0) {
        if (why)
            *why = DecodeStatus::NotAudio;
        return nullptr;
    }
    // Memory images are short chunks and sounds: as much as the buffer
    // holds is decoded here, which for a chunk is all of it and spares a
    // thread per chunk.
    return start(memorySource(data, length), outRate, AudioClip::CapacityFrames, why);
}

} // namespace tarno::audio::engine
