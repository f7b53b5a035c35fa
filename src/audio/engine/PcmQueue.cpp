#include "audio/engine/PcmQueue.h"

#include <samplerate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tarno::audio::engine {
namespace {

std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Pcm {
    int channels = 0;
    int rate = 0;
    const unsigned char* data = nullptr;
    std::size_t frames = 0;
};

// Walks the RIFF chunks; only 16-bit PCM with one or two channels is taken.
bool readPcm(const unsigned char* p, std::size_t n, Pcm& pcm)
{
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    int bits = 0;
    std::size_t at = 12;
    while (at + 8 <= n) {
        const std::size_t size = le32(p + at + 4);
        const std::size_t body = at + 8;
        if (std::memcmp(p + at, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > n || le16(p + body) != 1)
                return false;
            pcm.channels = le16(p + body + 2);
            pcm.rate = static_cast<int>(le32(p + body + 4));
            bits = le16(p + body + 14);
            haveFormat = true;
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            if (!haveFormat || bits != 16 || pcm.channels < 1 || pcm.channels > 2 || pcm.rate < 1)
                return false;
            const std::size_t bytes = std::min(size, n - body);
            pcm.data = p + body;
            pcm.frames = bytes / (2 * static_cast<std::size_t>(pcm.channels));
            return pcm.frames > 0;
        }
        at = body + size + (size & 1);
    }
    return false;
}

} // namespace

PcmFeed::~PcmFeed() { reset(); }

void PcmFeed::reset()
{
    if (resampler)
        src_delete(resampler);
    resampler = nullptr;
    inRate = toRate = 0;
}

bool PcmFeed::convert(const void* data, std::size_t length, int outRate, float gain, std::vector<float>& block)
{
    block.clear();
    Pcm pcm;
    if (!data || outRate < 1 || !readPcm(static_cast<const unsigned char*>(data), length, pcm))
        return false;
    std::vector<float> stereo(pcm.frames * 2);
    constexpr float scale = 1.0f / 32768.0f;
    for (std::size_t i = 0; i < pcm.frames; ++i) {
        const unsigned char* frame = pcm.data + i * 2 * pcm.channels;
        const float left = static_cast<float>(static_cast<std::int16_t>(le16(frame))) * scale * gain;
        stereo[i * 2] = left;
        stereo[i * 2 + 1] =
            pcm.channels > 1 ? static_cast<float>(static_cast<std::int16_t>(le16(frame + 2))) * scale * gain : left;
    }
    if (pcm.rate == outRate) {
        reset();
        block = std::move(stereo);
        return true;
    }
    if (!resampler || inRate != pcm.rate || toRate != outRate) {
        reset();
        int err = 0;
        resampler = src_new(SRC_SINC_FASTEST, 2, &err);
        if (!resampler)
            return false;
        inRate = pcm.rate;
        toRate = outRate;
    }
    const double ratio = static_cast<double>(outRate) / pcm.rate;
    block.resize((static_cast<std::size_t>(static_cast<double>(pcm.frames) * ratio) + 256) * 2);
    SRC_DATA d{};
    d.data_in = stereo.data();
    d.input_frames = static_cast<long>(pcm.frames);
    d.src_ratio = ratio;
    d.end_of_input = 0; // the signal goes on in the next image
    std::size_t made = 0;
    while (d.input_frames > 0) {
        d.data_out = block.data() + made * 2;
        d.output_frames = static_cast<long>(block.size() / 2 - made);
        if (src_process(resampler, &d) != 0 || (d.input_frames_used == 0 && d.output_frames_gen == 0))
            break;
        made += static_cast<std::size_t>(d.output_frames_gen);
        d.data_in += d.input_frames_used * 2;
        d.input_frames -= d.input_frames_used;
        if (made * 2 >= block.size())
            block.resize(block.size() + 4096);
    }
    block.resize(made * 2);
    return made > 0;
}

void PcmQueue::push(std::vector<float>&& block, std::size_t leadFrames, std::size_t maxWaiting)
{
    if (block.size() < 2)
        return;
    maxWaiting = std::min(maxWaiting, Slots - 2);
    if (count == 0) {
        position = 0;
        lead = leadFrames;
    }
    blocks[(head + count) % Slots] = std::move(block);
    ++count;
    while (waiting() > maxWaiting) {
        // The playing block moves into the oldest waiting one's slot, which
        // it takes over; its own slot, now holding the dropped block, is
        // left behind.
        const std::size_t next = (head + 1) % Slots;
        std::swap(blocks[head], blocks[next]);
        std::vector<float>().swap(blocks[head]);
        head = next;
        --count;
    }
}

void PcmQueue::clear()
{
    for (auto& b : blocks)
        std::vector<float>().swap(b);
    head = count = position = lead = 0;
    mixedInWindow = 0;
    leastInWindow = std::numeric_limits<std::size_t>::max();
    dryInWindow = false;
    toSkip = toRepeat = sinceAdjust = 0;
}

void PcmQueue::holdSteady(std::size_t frames, std::size_t windowFrames)
{
    steady = frames;
    window = std::max<std::size_t>(windowFrames, 1);
    // The first judgement comes early: a new signal starts behind its whole
    // lead, and the voice should not stay that late for a second.
    mixedInWindow = window - window / 4;
    leastInWindow = std::numeric_limits<std::size_t>::max();
    dryInWindow = false;
    toSkip = toRepeat = 0;
}

std::size_t PcmQueue::depth() const
{
    if (count == 0)
        return 0;
    std::size_t frames = lead + blocks[head].size() / 2 - position;
    for (std::size_t i = 1; i < count; ++i)
        frames += blocks[(head + i) % Slots].size() / 2;
    return frames;
}

const float* PcmQueue::frameAt(std::size_t index) const
{
    if (count == 0)
        return nullptr;
    index += position;
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<float>& b = blocks[(head + i) % Slots];
        if (index < b.size() / 2)
            return b.data() + index * 2;
        index -= b.size() / 2;
    }
    return nullptr;
}

void PcmQueue::advance(std::size_t frames)
{
    while (frames > 0 && count > 0) {
        const std::size_t n = std::min(blocks[head].size() / 2 - position, frames);
        position += n;
        frames -= n;
        if (position * 2 >= blocks[head].size()) {
            head = (head + 1) % Slots;
            --count;
            position = 0;
        }
    }
}

// The least depth of a window is what the feeder's unevenness left of the
// margin: a window that needed all of it (or more: the queue ran dry) asks
// for more, one that never touched much of it gives the surplus back. A
// window that saw an adjustment is not judged: its least is partly from
// before it.
void PcmQueue::judgeWindow()
{
    const std::size_t least = dryInWindow ? 0 : leastInWindow;
    // Kept between `steady` and twice that, brought back to the middle: a
    // band, so that the beat between the feeder's pieces and the output's
    // refills does not set it going back and forth.
    const std::size_t aim = steady + steady / 2;
    if (toSkip == 0 && toRepeat == 0) {
        if (least > 2 * steady) {
            const std::size_t surplus = least - aim;
            const std::size_t silent = std::min(lead, surplus);
            lead -= silent;
            toSkip = surplus - silent;
        } else if (least < steady) {
            toRepeat = aim - least;
        }
        sinceAdjust = 0;
    }
    mixedInWindow = 0;
    leastInWindow = std::numeric_limits<std::size_t>::max();
    dryInWindow = false;
}

std::size_t PcmQueue::mixInto(float* out, std::size_t frames)
{
    const bool wasActive = count > 0;
    std::size_t done = 0;
    if (count > 0 && lead > 0) {
        done = std::min(lead, frames);
        lead -= done;
    }
    while (done < frames && count > 0) {
        std::size_t n = std::min(blocks[head].size() / 2 - position, frames - done);
        if (toSkip > 0 || toRepeat > 0) {
            if (sinceAdjust >= AdjustEvery) {
                sinceAdjust = 0;
                if (toSkip > 0) {
                    --toSkip;
                    advance(1);
                } else {
                    // The frame at the read position sounds now and again
                    // right after.
                    --toRepeat;
                    const float* f = frameAt(0);
                    out[done * 2] += f[0];
                    out[done * 2 + 1] += f[1];
                    ++done;
                }
                if (toSkip == 0 && toRepeat == 0) {
                    // Judged afresh from here: the window so far held the
                    // depth from before.
                    mixedInWindow = 0;
                    leastInWindow = std::numeric_limits<std::size_t>::max();
                    dryInWindow = false;
                }
                continue;
            }
            n = std::min(n, AdjustEvery - sinceAdjust);
        }
        const std::vector<float>& b = blocks[head];
        const float* in = b.data() + position * 2;
        float* o = out + done * 2;
        for (std::size_t i = 0; i < n * 2; ++i)
            o[i] += in[i];
        position += n;
        done += n;
        sinceAdjust += n;
        if (position * 2 >= b.size()) {
            head = (head + 1) % Slots;
            --count;
            position = 0;
        }
    }
    // Only a queue being fed is judged: before its first block and after
    // its last it is not running dry.
    if (steady > 0 && wasActive) {
        if (count == 0)
            dryInWindow = true;
        else
            leastInWindow = std::min(leastInWindow, depth());
        mixedInWindow += frames;
        if (mixedInWindow >= window)
            judgeWindow();
    }
    return done;
}

} // namespace tarno::audio::engine
