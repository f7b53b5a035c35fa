#pragma once
// The one playback stream of an audio instance: opened on a sink, moved to
// another, primed, reopened after the server went away, and fed from the
// instance's mixer.
//
// A newly opened stream on a null sink can wait up to two seconds before the
// server reads it, while a running one is read within milliseconds and can
// be moved to another sink in a few. So the stream is kept for the
// instance's life and primed whenever it is opened, moved or reopened:
// silence is written and the call waits (bounded) until the server has read
// some, and the first clip then starts as fast as every later one. A change
// of the mix (a clip started or stopped) is written over the queued silence
// from the server's read position, so it does not wait behind it, and the
// queue can be long enough to ride out a busy machine. Over queued sound a
// change is written a little after the read position instead, where the
// sink has not yet taken anything, and what was written there fades out
// first: the last of what was written is kept for that.
//
// Threads: the instance's callers (serialised by the instance), and the
// main loop thread, which asks for data. Everything that touches the stream
// takes the main loop lock.

#include "audio/engine/AudioMixer.h"
#include "platform/AudioLibrary.h"
#include "platform/linux/PulseConnection.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarno::platform::pulse {

class PulsePlaybackStream {
public:
    PulsePlaybackStream(const AudioInstanceOptions& options, audio::engine::AudioMixer& mixer);
    ~PulsePlaybackStream();
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    bool usable() const { return connection.usable(); }
    // Whether a stream was ever opened (and not dropped for good).
    bool exists() const { return stream != nullptr; }
    // The server has dropped the stream (or there is none): nothing of the
    // mixer is consumed until it is reopened.
    bool lost() const { return streamLost; }
    // The stream's sample rate, which every clip of the instance is decoded to.
    std::uint32_t rate() const { return streamRate; }
    // What the stream keeps queued ahead of playback.
    std::uint32_t queueUsec() const { return bufferUsec; }

    // The server's sinks in the order they appeared; remembers the default.
    std::vector<SinkEntry> listSinks();
    // The server's default sink among `sinks`, else the first.
    const SinkEntry* defaultSink(const std::vector<SinkEntry>& sinks) const;

    // Plays on `target` from now on: opens the stream there (following the
    // server's default when `followDefault`), or moves the open one, then
    // primes it. False when the server refused.
    bool use(const SinkEntry& target, bool followDefault);
    // Pauses the stream while the instance plays into nothing.
    void pause();
    // Opens the stream again where it was, after the server went away and
    // may be back, in the rate the instance's clips are already decoded to.
    // A device that is not (yet) back gets the stream on the default one
    // for the time being (see misplaced()). False when the server is not
    // there or refused.
    bool reopen();
    // The stream plays elsewhere than on the device it was put on (that
    // device was missing when it was reopened).
    bool misplaced();
    // Moves a misplaced stream back to its device; false while that is
    // still missing.
    bool restoreDevice();
    // Told on the main loop thread, with its lock held, when the stream
    // was lost or the server gained a sink: whoever reopens or moves the
    // stream is to look (never from inside the call). Set before use.
    void onChange(std::function<void()> listener) { changed = std::move(listener); }
    // Drops what is queued and waits until the sink has played out what it
    // had already rendered, so no tail follows the stream to another sink.
    void flush();
    // Makes a change to the mix audible now rather than after the silence
    // already queued. Sound already queued is overwritten only when `cut`:
    // cut off at the read position it would click, so a change while
    // something plays (a fade, a clip that replaces another) follows it.
    void kick(bool cut = false);
    // Whether the server still holds sound of the mixer's queue that it has
    // not played, though the queue itself has run dry.
    bool holdsQueueTail();
    // Renders the queue again from where its sound ended in the server's
    // buffer, over the silence written after it, so a block queued now
    // follows the last one without a cut. False when that end has been
    // played already.
    bool continueQueue();
    // The server's name of the sink the stream plays on; empty when none.
    std::string deviceName();
    // Drops the stream for good (before the mixer goes); the change
    // listener is not called any more.
    void close();

private:
    // All of these expect the main loop lock to be held.
    bool connect();
    void drop();
    bool open(const SinkEntry& target, bool followDefault, std::uint32_t keepRate = 0);
    bool move(const SinkEntry& target);
    void prime();
    void fitBuffer();
    pa_buffer_attr attributes() const;
    bool writeMixed(std::size_t bytes, pa_seek_mode_t seek, std::int64_t offset = 0);
    bool queueTailHeldLocked();
    void refill(std::size_t bytes);
    void subscribe();
    void notifyChange();
    // Whether what the server has queued of ours is all silence.
    bool queuedIsSilent() const;
    // Writes the mixer's new output over queued sound from shortly after
    // the read position, the kept sound there faded out first. False (and
    // nothing written) when that cannot be done without a step.
    bool rewriteQueued();
    // The last of what was written, frame by frame up to the write position.
    void keep(const float* frames, std::size_t count);
    void unkeep(std::size_t count); // the write position moved back
    void forgetKept() { keptFrames = 0; }

    std::uint32_t renderedAheadUsec() const;
    std::size_t withinBuffer(std::size_t bytes) const;
    std::uint32_t refillUsec() const;

    const AudioInstanceOptions options;
    audio::engine::AudioMixer& mixer;
    PulseConnection connection;
    pa_stream* stream = nullptr;
    std::atomic<bool> streamLost{false};
    std::uint32_t bufferUsec; // the queue's length; grows to what the server's periods need
    std::uint32_t streamRate = 48000;
    SinkEntry lastTarget;
    bool lastFollowDefault = false;
    std::string lastDefault;
    // Main loop thread, or callers holding the main loop lock.
    bool corked = false;
    std::size_t idleFrames = 0;  // toward corking an idle stream
    std::size_t quietFrames = 0; // silence written since the last sound
    bool ranOnce = false;        // the stream was ready at least once
    std::function<void()> changed;
    // Where the queue's sound ended in what was written: so many bytes
    // before the write position. Unknown while the queue plays, or once a
    // write from the read position left it behind.
    bool queueEndKnown = false;
    std::size_t sinceQueueEnd = 0;
    // What was last written, in a ring of stereo frames ending at `keptEnd`;
    // `keptFrames` of it are known to lie right before the write position.
    std::vector<float> kept;
    std::size_t keptEnd = 0;
    std::size_t keptFrames = 0;
    std::vector<float> rewrite; // room for rewriteQueued(), kept across calls
};

} // namespace tarno::platform::pulse
