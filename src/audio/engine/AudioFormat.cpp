#include "audio/engine/AudioFormat.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tarno::audio::engine {
namespace {

// How far past the tags we look for the first frame of an MPEG stream.
constexpr std::size_t MpegScanBytes = 256 * 1024;
constexpr int MaxRiffChunks = 4096;
constexpr std::uint32_t MaxFmtBytes = 4096;
constexpr std::uint64_t TrailingFmtScanBytes = 64 * 1024;
// How far past a free-format frame header we look for the next one: the
// longest such frame (Layer III at 640 kbit/s and 8 kHz) is 5760 bytes.
constexpr std::size_t MaxFreeFrameBytes = 8192;
constexpr std::size_t MinFreeFrameBytes = 16;
// Free-format candidates tried per file: each costs a search, and junk
// full of look-alike headers must not make sniffing slow.
constexpr int MaxFreeFormatProbes = 64;

std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void putLe32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string readString(const ByteSource& s, std::uint64_t offset, std::size_t n)
{
    std::string out(n, '\0');
    out.resize(s.readAt(offset, out.data(), n));
    return out;
}

constexpr int WaveMpeg = 0x50;       // MPEG-1 Layer I or II
constexpr int WaveMpegLayer3 = 0x55; // MPEG Layer III

Sniffed findMpeg(const std::shared_ptr<const ByteSource>& source);

struct Chunk {
    std::uint64_t offset = 0; // of the body
    std::uint32_t size = 0;
    bool found = false;
};

// Whether a plausible RIFF chunk header starts at `at`: four printable
// letters and a size that fits in the file.
bool chunkHeaderAt(const ByteSource& s, std::uint64_t at)
{
    unsigned char h[8];
    if (s.readAt(at, h, 8) != 8)
        return false;
    for (int i = 0; i < 4; ++i)
        if (h[i] < 0x20 || h[i] > 0x7e)
            return false;
    return at + 8 + le32(h + 4) <= s.size();
}

// The format chunk of a WAV whose data chunk comes first with no usable
// size: looked for in the file's last bytes only, where such writers put
// it, so a long file is never scanned whole. Its offset, or nothing.
std::optional<std::uint64_t> trailingFmtChunk(const ByteSource& s, std::uint64_t from)
{
    const std::uint64_t size = s.size();
    const std::uint64_t start = std::max(from, size > TrailingFmtScanBytes ? size - TrailingFmtScanBytes : 0);
    const std::string tail = readString(s, start, static_cast<std::size_t>(size - start));
    for (std::size_t i = tail.find("fmt "); i != std::string::npos; i = tail.find("fmt ", i + 1)) {
        if (i + 8 + 16 > tail.size())
            break;
        const auto* p = reinterpret_cast<const unsigned char*>(tail.data() + i);
        const std::uint32_t bodySize = le32(p + 4);
        if (bodySize < 16 || bodySize > MaxFmtBytes || i + 8 + bodySize > tail.size())
            continue;
        const int channels = le16(p + 10);
        const int blockAlign = le16(p + 20);
        if (acceptableFormat(static_cast<long>(le32(p + 12)), channels) && blockAlign > 0)
            return start + i;
    }
    return std::nullopt;
}

// A RIFF WAVE file rebuilt as the plain layout libsndfile expects: fmt,
// fact, data, in that order, the data size fixed when a streaming writer
// left it 0 or 0xFFFFFFFF or it runs past the end.
Sniffed mendWave(const std::shared_ptr<const ByteSource>& source)
{
    const std::uint64_t fileSize = source->size();
    Chunk fmt, fact, data;
    std::uint64_t at = 12;
    for (int i = 0; i < MaxRiffChunks && at + 8 <= fileSize; ++i) {
        unsigned char h[8];
        if (source->readAt(at, h, 8) != 8)
            break;
        Chunk c{at + 8, le32(h + 4), true};
        if (std::memcmp(h, "data", 4) == 0) {
            const std::uint64_t left = fileSize - c.offset;
            const bool unknownSize = c.size == 0 || c.size == 0xffffffffu || c.size > left;
            if (unknownSize && !fmt.found && !(c.size == 0 && chunkHeaderAt(*source, c.offset))) {
                // A writer that put the samples first and the format after
                // them: the samples end where the format chunk begins.
                if (const std::optional<std::uint64_t> fmtAt = trailingFmtChunk(*source, c.offset))
                    c.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(*fmtAt - c.offset, 0xfffffff0u));
                else
                    c.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, 0xfffffff0u));
            } else if (unknownSize && !(c.size == 0 && chunkHeaderAt(*source, c.offset))) {
                c.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, 0xfffffff0u));
            }
            if (!data.found)
                data = c;
        } else if (std::memcmp(h, "fmt ", 4) == 0) {
            if (!fmt.found)
                fmt = c;
        } else if (std::memcmp(h, "fact", 4) == 0) {
            if (!fact.found)
                fact = c;
        }
        at = c.offset + c.size + (c.size & 1);
    }
    Sniffed out;
    if (!fmt.found || !data.found || fmt.size < 16 || fmt.size > MaxFmtBytes)
        return out;
    const std::string fmtBody = readString(*source, fmt.offset, fmt.size);
    if (fmtBody.size() < 16)
        return out;
    const auto* f = reinterpret_cast<const unsigned char*>(fmtBody.data());
    const int tag = le16(f);
    const int channels = le16(f + 2);
    const std::uint32_t rate = le32(f + 4);
    if (!acceptableFormat(static_cast<long>(rate), channels)) {
        out.kind = Container::Refused;
        return out;
    }
    int effectiveTag = tag;
    if (tag == 0xfffe && fmtBody.size() >= 26)
        effectiveTag = le16(f + 24); // the sub-format GUID begins with the tag
    if (effectiveTag == WaveMpeg || effectiveTag == WaveMpegLayer3) {
        // MPEG frames in a WAV wrapper, as some Windows tools write: the
        // data chunk is an MPEG stream like any other.
        auto frames = std::make_shared<SplicedSource>(source);
        frames->addRange(data.offset, data.size);
        return findMpeg(frames);
    }
    const bool plain = effectiveTag == 1 || effectiveTag == 3;
    std::string factBody;
    if (fact.found && fact.size >= 4) {
        factBody = readString(*source, fact.offset, 4);
        if (factBody.size() == 4 && !plain)
            out.frameLimit = le32(reinterpret_cast<const unsigned char*>(factBody.data()));
    }

    std::string head = "RIFF";
    std::uint64_t riffSize = 4 + 8 + fmtBody.size() + (fmtBody.size() & 1) + (factBody.size() == 4 ? 12 : 0) + 8
        + std::uint64_t(data.size) + (data.size & 1);
    putLe32(head, static_cast<std::uint32_t>(std::min<std::uint64_t>(riffSize, 0xffffffffu)));
    head += "WAVEfmt ";
    putLe32(head, static_cast<std::uint32_t>(fmtBody.size()));
    head += fmtBody;
    if (fmtBody.size() & 1)
        head.push_back('\0');
    if (factBody.size() == 4) {
        head += "fact";
        putLe32(head, 4);
        head += factBody;
    }
    head += "data";
    putLe32(head, data.size);
    auto view = std::make_shared<SplicedSource>(source);
    view->addBytes(std::move(head));
    view->addRange(data.offset, data.size);
    // RIFF pads an odd chunk to an even length. Without the pad byte at the
    // end of the file libsndfile misreads the chunk list, and refuses the
    // file when its first samples happen to read "data".
    if (data.size & 1)
        view->addBytes(std::string(1, '\0'));
    out.kind = Container::Sndfile;
    out.view = std::move(view);
    return out;
}

bool sameStream(const MpegHeader& a, const MpegHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate;
}

// Where the audio ends once the tags others append are cut off: ID3v1
// ("TAG", 128 bytes) and APEv2 (footer "APETAGEX", with or without header).
std::uint64_t endWithoutTags(const ByteSource& s, std::uint64_t end, std::uint64_t start)
{
    for (int round = 0; round < 3; ++round) {
        bool cut = false;
        if (end >= start + 128 && readString(s, end - 128, 3) == "TAG") {
            end -= 128;
            cut = true;
        }
        if (end >= start + 32) {
            const std::string footer = readString(s, end - 32, 32);
            if (footer.size() == 32 && footer.compare(0, 8, "APETAGEX") == 0) {
                const auto* p = reinterpret_cast<const unsigned char*>(footer.data());
                const std::uint64_t tagBytes = le32(p + 12) + ((le32(p + 20) & 0x80000000u) ? 32 : 0);
                if (tagBytes <= end - start) {
                    end -= tagBytes;
                    cut = true;
                }
            }
        }
        if (!cut)
            break;
    }
    return end;
}

// Whether bytes 1 to 3 of two frame headers describe the same free-format
// stream: version, layer, protection, bitrate index, rate and channel mode.
bool sameFreeFormat(const unsigned char* a, const unsigned char* b)
{
    return a[1] == b[1] && (a[2] & 0xfc) == (b[2] & 0xfc) && (a[3] & 0xc0) == (b[3] & 0xc0);
}

// A free-format frame header names no length: it counts when the same
// header comes again a plausible distance on, and once more one frame
// length after that (a padding slot more or less), or the stream ends there.
bool freeFormatConfirmed(const std::vector<unsigned char>& w, std::size_t at, std::uint64_t streamBytes)
{
    const std::size_t slot = ((w[at + 1] >> 1) & 3) == 3 ? 4 : 1; // Layer I counts in 4-byte slots
    const std::size_t last = std::min(w.size(), at + MaxFreeFrameBytes + 4);
    for (std::size_t next = at + MinFreeFrameBytes; next + 4 <= last; ++next) {
        if (w[next] != 0xff || !sameFreeFormat(&w[at], &w[next]))
            continue;
        const std::size_t length = next - at;
        if (next + length - slot >= streamBytes && next + length <= streamBytes + slot)
            return true; // two frames and the end
        for (std::size_t third = next + length - slot; third <= next + length + slot; ++third)
            if (third + 4 <= w.size() && w[third] == 0xff && sameFreeFormat(&w[at], &w[third]))
                return true;
    }
    return false;
}

Sniffed findMpeg(const std::shared_ptr<const ByteSource>& source)
{
    Sniffed out;
    const std::uint64_t size = source->size();
    std::uint64_t start = 0;
    // ID3v2 tags, possibly several in a row.
    for (int i = 0; i < 16 && start + 10 <= size; ++i) {
        unsigned char h[10];
        if (source->readAt(start, h, 10) != 10 || std::memcmp(h, "ID3", 3) != 0 || (h[6] | h[7] | h[8] | h[9]) & 0x80)
            break;
        const std::uint64_t body = (std::uint64_t(h[6]) << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
        start += 10 + body + ((h[5] & 0x10) ? 10 : 0);
    }
    if (start >= size)
        return out;
    const std::uint64_t end = endWithoutTags(*source, size, start);
    if (end <= start)
        return out; // tags and nothing else
    std::vector<unsigned char> window(static_cast<std::size_t>(std::min<std::uint64_t>(end - start, MpegScanBytes + 8192)));
    window.resize(source->readAt(start, window.data(), window.size()));
    const std::size_t scanEnd = std::min<std::size_t>(window.size(), MpegScanBytes);
    int freeProbes = 0;
    for (std::size_t i = 0; i + 4 <= scanEnd; ++i) {
        if (window[i] != 0xff)
            continue;
        auto first = parseMpegHeader(&window[i]);
        if (!first)
            continue;
        bool confirmed = false;
        if (first->freeFormat()) {
            confirmed = ++freeProbes <= MaxFreeFormatProbes && freeFormatConfirmed(window, i, end - start);
        } else {
            // A frame counts when the next one follows where its length
            // says, or the stream ends right there.
            const std::size_t next = i + first->frameBytes;
            if (start + next == end)
                confirmed = out.singleMpegFrame = true;
            else if (next + 4 <= window.size()) {
                auto second = parseMpegHeader(&window[next]);
                confirmed = second && sameStream(*first, *second);
            }
        }
        if (!confirmed)
            continue;
        auto view = std::make_shared<SplicedSource>(source);
        view->addRange(start + i, end - (start + i));
        out.kind = Container::Mpeg;
        out.view = std::move(view);
        return out;
    }
    return out;
}

} // namespace

std::optional<MpegHeader> parseMpegHeader(const unsigned char* h)
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (h[3] & 3) == 2)
        return std::nullopt;
    static constexpr std::array<std::array<int, 15>, 5> kbps{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // 2/2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // 2/2.5, layer II/III
    }};
    static constexpr std::array<int, 3> rates1{44100, 48000, 32000};
    MpegHeader m;
    m.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    m.layer = 4 - layerBits;
    m.rate = rates1[rateIndex] / (m.version == 1 ? 1 : m.version == 2 ? 2 : 4);
    m.channels = (h[3] >> 6) == 3 ? 1 : 2;
    const int table = m.version == 1 ? m.layer - 1 : (m.layer == 1 ? 3 : 4);
    const long bitrate = kbps[table][bitrateIndex] * 1000L;
    const int padding = (h[2] >> 1) & 1;
    if (bitrateIndex == 0)
        return m; // free format: frameBytes stays 0
    if (m.layer == 1)
        m.frameBytes = static_cast<std::size_t>((12 * bitrate / m.rate + padding) * 4);
    else if (m.layer == 3 && m.version != 1)
        m.frameBytes = static_cast<std::size_t>(72 * bitrate / m.rate + padding);
    else
        m.frameBytes = static_cast<std::size_t>(144 * bitrate / m.rate + padding);
    if (m.frameBytes < 4)
        return std::nullopt;
    return m;
}

Sniffed sniff(const std::shared_ptr<const ByteSource>& source)
{
    Sniffed out;
    if (!source || source->size() < 4)
        return out;
    const std::string magic = readString(*source, 0, 12);
    if (magic.size() >= 12 && magic.compare(0, 4, "RIFF") == 0 && magic.compare(8, 4, "WAVE") == 0) {
        Sniffed wave = mendWave(source);
        if (wave.kind != Container::Unknown)
            return wave;
    }
    static const char* const others[] = {"RF64", "BW64", "RIFX", "FORM", ".snd", "fLaC", "caff", "riff"};
    for (const char* m : others)
        if (magic.compare(0, 4, m) == 0) {
            out.kind = Container::Sndfile;
            out.view = source;
            return out;
        }
    return findMpeg(source);
}

} // namespace tarno::audio::engine
