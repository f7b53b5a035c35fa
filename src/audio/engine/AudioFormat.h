#pragma once
// What a clip's bytes hold, told from the content and never from the file
// name: a WAV (with a damaged header mended into a view the decoder can
// read), another container libsndfile reads, an MPEG audio stream (tags
// and junk around it cut off), or nothing we play.
//
// Pure functions over a ByteSource; no decoding happens here.

#include "audio/engine/AudioSource.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tarno::audio::engine {

// The range of headers we accept; anything outside is refused before a
// single frame is decoded (a 1 Hz header would otherwise resample 4 KB
// into gigabytes).
inline constexpr int MinSampleRate = 1000;
inline constexpr int MaxSampleRate = 768000;
inline constexpr int MaxChannels = 8;

inline bool acceptableFormat(long rate, int channels)
{
    return rate >= MinSampleRate && rate <= MaxSampleRate && channels >= 1 && channels <= MaxChannels;
}

enum class Container {
    Unknown,  // not audio we understand: refuse
    Refused,  // audio, but its header is out of range
    Sndfile,  // WAV (possibly mended), RF64, AIFF, AU, W64, CAF, FLAC
    Mpeg,     // MPEG-1/2/2.5 Layer I, II or III
};

struct Sniffed {
    Container kind = Container::Unknown;
    // What the decoder reads: the source itself or a mended view of it.
    std::shared_ptr<const ByteSource> view;
    // Frames the header says the stream holds, for compressed WAV data
    // (the fact chunk); 0 when not given. Decoding stops there, since the
    // last block of such data is padded with noise.
    std::uint64_t frameLimit = 0;
    // An MPEG stream of one frame and nothing after it (a click): the
    // decoder must not wait for a second frame to believe the first.
    bool singleMpegFrame = false;
};

Sniffed sniff(const std::shared_ptr<const ByteSource>& source);

struct MpegHeader {
    int version = 1; // 1, 2, or 25 for MPEG 2.5
    int layer = 3;
    int rate = 0;
    int channels = 0;
    // 0 for a free-format frame: its header names no bitrate, so only the
    // distance to the next header tells its length.
    std::size_t frameBytes = 0;
    bool freeFormat() const { return frameBytes == 0; }
};
// The frame header in the four bytes, or nothing when they are not one.
std::optional<MpegHeader> parseMpegHeader(const unsigned char* h);

} // namespace tarno::audio::engine
