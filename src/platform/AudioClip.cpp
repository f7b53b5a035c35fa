/*
 * Turns an audio file or a copied block of bytes into 16-bit stereo segments at the requested
 * rate, and mixes those segments into a float buffer. decodeFile and decodeMemory both pass an
 * open libsndfile handle to start, which runs Decoder::step on the calling thread until enough is
 * decoded, then moves the decoder to a detached thread. A step reads one block, makes it stereo,
 * resamples it if the rates differ and gives it to AudioClip::append. The two sides meet at the
 * published frame count: append raises it after writing samples, and mixInto reads no further.
 */
#include "platform/AudioClip.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace tarno::platform {

std::size_t AudioClip::mixInto(float* out, std::size_t first, std::size_t count, float gain) const
{
    // Read once per call: the acquire load pairs with the release store in append, so segments and
    // samples below this count are visible here.
    const std::size_t end = frames();
    if (first >= end)
        return 0;
    count = std::min(count, end - first);
    constexpr float scale = 1.0f / 32768.0f;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t frame = first + done;
        // Frame 70000 lies in segment 1 at offset 4464, so this pass mixes at most 61072 frames
        // before moving to the next segment.
        const std::int16_t* seg = segments[frame / SegmentFrames].get();
        const std::size_t offset = frame % SegmentFrames;
        const std::size_t n = std::min(count - done, SegmentFrames - offset);
        const std::int16_t* in = seg + offset * 2;
        float* o = out + done * 2;
        const float g = gain * scale;
        for (std::size_t i = 0; i < n * 2; ++i)
            o[i] += static_cast<float>(in[i]) * g;
        done += n;
    }
    return count;
}

bool AudioClip::append(const float* stereo, std::size_t count)
{
    while (count > 0) {
        const std::size_t segIndex = written / SegmentFrames;
        if (segIndex >= MaxSegments)
            return false;
        // Allocated on first use, and before the count that covers it is published, so a reader
        // never meets a null segment.
        if (!segments[segIndex])
            segments[segIndex] = std::make_unique<std::int16_t[]>(SegmentFrames * 2);
        const std::size_t offset = written % SegmentFrames;
        const std::size_t n = std::min(count, SegmentFrames - offset);
        std::int16_t* o = segments[segIndex].get() + offset * 2;
        for (std::size_t i = 0; i < n * 2; ++i) {
            // The upper limit is one step below 1.0 because 32768 does not fit in 16 bits: full
            // scale becomes 32767, and -1.0 becomes -32768.
            const float v = std::clamp(stereo[i], -1.0f, 32767.0f / 32768.0f);
            o[i] = static_cast<std::int16_t>(v * 32768.0f);
        }
        stereo += n * 2;
        count -= n;
        written += n;
        // Must follow the sample writes; published earlier, the mixer could read frames not yet
        // filled.
        published.store(written, std::memory_order_release);
    }
    return true;
}

namespace {

// In-memory bytes read through libsndfile's virtual I/O.
struct MemorySource {
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;
};

sf_count_t memLength(void* user) { return static_cast<sf_count_t>(static_cast<MemorySource*>(user)->bytes.size()); }

sf_count_t memSeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<MemorySource*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : static_cast<sf_count_t>(m->bytes.size());
    sf_count_t target = base + offset;
    // Seeking exactly to the end is allowed; a refused seek leaves the position as it was.
    if (target < 0 || target > static_cast<sf_count_t>(m->bytes.size()))
        return -1;
    return m->position = target;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user)
{
    auto* m = static_cast<MemorySource*>(user);
    sf_count_t left = static_cast<sf_count_t>(m->bytes.size()) - m->position;
    // A read past the end is shortened to what is left, and gives 0 at the end.
    sf_count_t n = std::clamp<sf_count_t>(count, 0, std::max<sf_count_t>(left, 0));
    if (n > 0)
        std::memcpy(ptr, m->bytes.data() + m->position, static_cast<size_t>(n));
    m->position += n;
    return n;
}

sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memTell(void* user) { return static_cast<MemorySource*>(user)->position; }

// One decoding job: owns the open file, the resampler and the memory copy.
class Decoder {
public:
    Decoder(std::unique_ptr<MemorySource> memory, SNDFILE* file, const SF_INFO& info, int outRate)
        : memory(std::move(memory)), file(file), channels(info.channels), ratio(double(outRate) / info.samplerate)
    {
        // With equal rates the resampler stays null and step appends directly; usable() tells this
        // case from a failed src_new.
        if (info.samplerate != outRate) {
            int err = 0;
            resampler = src_new(SRC_SINC_FASTEST, 2, &err);
        }
        input.resize(BlockFrames * channels);
        stereo.resize(BlockFrames * 2);
        // Room for one block at the output rate plus 64 spare frames: from 44100 to 48000, 4096
        // frames need 4522, or 9044 floats.
        resampled.resize(static_cast<size_t>(BlockFrames * ratio + 64) * 2);
    }
    ~Decoder()
    {
        if (resampler)
            src_delete(resampler);
        // The memory source is a member, destroyed only after this body, so libsndfile can still
        // use it while closing.
        sf_close(file);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool usable() const { return ratio == 1.0 || resampler; }

    // Decodes one block into the clip; false at the end (or when cut off).
    bool step(AudioClip& clip)
    {
        if (finished)
            return false;
        sf_count_t got = sf_readf_float(file, input.data(), BlockFrames);
        // The empty final read still passes through below, since the resampler needs end_of_input
        // to give out its tail.
        const bool last = got <= 0;
        if (got < 0)
            got = 0;
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = input.data() + i * channels;
            stereo[i * 2] = frame[0];
            // Mono is doubled to both sides; channels beyond the second are dropped.
            stereo[i * 2 + 1] = channels > 1 ? frame[1] : frame[0];
        }
        bool room = true;
        if (!resampler) {
            room = clip.append(stereo.data(), static_cast<std::size_t>(got));
        } else {
            SRC_DATA d{};
            d.data_in = stereo.data();
            d.input_frames = got;
            d.src_ratio = ratio;
            d.end_of_input = last ? 1 : 0;
            // The resampler may hold frames back; drain until it has taken
            // all input (and, at the end, given out its tail).
            do {
                d.data_out = resampled.data();
                d.output_frames = static_cast<long>(resampled.size() / 2);
                if (src_process(resampler, &d) != 0)
                    break;
                room = clip.append(resampled.data(), static_cast<std::size_t>(d.output_frames_gen)) && room;
                d.data_in += d.input_frames_used * 2;
                d.input_frames -= d.input_frames_used;
                // No input taken and no output given means no progress, so leave rather than loop
                // forever.
                if (d.input_frames_used == 0 && d.output_frames_gen == 0)
                    break;
            } while (room && (d.input_frames > 0 || (last && d.output_frames_gen > 0)));
        }
        if (last || !room)
            finished = true;
        return !finished;
    }

    static constexpr sf_count_t BlockFrames = 4096;

private:
    std::unique_ptr<MemorySource> memory;
    SNDFILE* file;
    int channels;
    double ratio;
    SRC_STATE* resampler = nullptr;
    std::vector<float> input, stereo, resampled;
    bool finished = false;
};

// Decodes enough to prove the input is audio (and, for short inputs, all of
// it), then hands the rest to a worker.
std::shared_ptr<AudioClip> start(std::unique_ptr<MemorySource> memory, SNDFILE* file, const SF_INFO& info,
                                 int outRate, std::size_t inlineFrames)
{
    if (!file)
        return nullptr;
    if (info.channels < 1 || info.samplerate < 1 || outRate < 1) {
        sf_close(file);
        return nullptr;
    }
    // The decoder owns the file from here on and closes it on every later return.
    auto decoder = std::make_unique<Decoder>(std::move(memory), file, info, outRate);
    if (!decoder->usable())
        return nullptr;
    auto clip = std::make_shared<AudioClip>();
    std::size_t decoded = 0;
    bool more = true;
    // Counts source frames by whole blocks, and goes on past the limit while the resampler has yet
    // to give any output.
    while (more && (clip->frames() == 0 || decoded < inlineFrames)) {
        more = decoder->step(*clip);
        decoded += Decoder::BlockFrames;
    }
    if (!more) {
        clip->finish();
        return clip->frames() > 0 ? clip : nullptr;
    }
    // The thread owns the decoder and shares the clip, so both outlive this call; cancellation is
    // noticed between blocks.
    std::thread([clip, d = std::move(decoder)] {
        while (!clip->isCancelled() && d->step(*clip)) {
        }
        clip->finish();
    }).detach();
    return clip;
}

} // namespace

std::shared_ptr<AudioClip> decodeFile(const std::string& path, int outRate)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0)
        return nullptr;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // A first block keeps play() quick for any length; the worker does the rest.
    return start(nullptr, file, info, outRate, 2 * Decoder::BlockFrames);
}

std::shared_ptr<AudioClip> decodeMemory(const void* data, std::size_t length, int outRate)
{
    if (!data || length == 0)
        return nullptr;
    auto memory = std::make_unique<MemorySource>();
    const auto* bytes = static_cast<const unsigned char*>(data);
    memory->bytes.assign(bytes, bytes + length);
    static SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    // The source's address stays valid when its unique_ptr is moved into the decoder.
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, memory.get());
    // Memory images are short chunks and sounds: decode them whole here,
    // which also spares a thread per chunk.
    return start(std::move(memory), file, info, outRate, std::size_t(1) << 20);
}

} // namespace tarno::platform
