#pragma once
// A decoder that plays only part of a clip, louder or softer: it skips the
// frames before the adjustment's start, ends at its end and scales the
// rest. Same threading as the decoder it wraps.

#include "audio/engine/AudioDecoder.h"
#include "platform/PlaybackAdjustment.h"

#include <memory>

namespace tarno::audio::engine {

// `decoder` itself when the adjustment changes nothing. `outRate` is the
// rate the decoder delivers; the adjustment counts the file's own frames.
std::unique_ptr<ClipDecoder> adjustDecoder(std::unique_ptr<ClipDecoder> decoder,
                                           const platform::PlaybackAdjustment& adjustment, int outRate);

// The adjustment's frame at `outRate`, for a file of `sourceRate`.
std::uint64_t toOutputFrame(std::uint64_t fileFrame, int sourceRate, int outRate);

} // namespace tarno::audio::engine
