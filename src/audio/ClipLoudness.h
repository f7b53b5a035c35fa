#pragma once
// Every clip at one loudness and starting with its sound: keeps the cache
// of measures and clip gains, measures clips on a worker thread of low
// priority, and tells the player how to play a clip.
//
// Construct, call and destroy on the UI thread. Measuring runs on the
// worker, with a decoder of its own per clip and never the player's, so a
// thousand clips waiting to be measured do not slow a hotkey. A finished
// measure is handed back through `post`, which must run its function on
// the UI thread (the window layer passes a queued call).

#include "audio/ClipAnalysis.h"
#include "audio/LoudnessCache.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarno::storage {
class Settings;
}

namespace tarno::audio {

// The settings of both features, from Duro.ini (absent keys: on, -18 LUFS).
LoudnessChoice readLoudnessChoice(const storage::Settings& settings);
void writeLoudnessChoice(storage::Settings& settings, const LoudnessChoice& choice);

class ClipLoudness {
public:
    using Post = std::function<void(std::function<void()>)>;
    // `cacheFile`: where measures and gains are kept (LoudnessCacheName
    // beside the list file). Loads it.
    ClipLoudness(std::string cacheFile, LoudnessChoice choice, Post post);
    ~ClipLoudness();
    ClipLoudness(const ClipLoudness&) = delete;
    ClipLoudness& operator=(const ClipLoudness&) = delete;

    // A clip just added: measured before the ones waiting in the background.
    void measureSoon(const std::string& path);
    // Clips not measured yet, after those added.
    void measureLater(const std::string& path);

    // For the player, at every play: how to play the clip now.
    platform::PlaybackAdjustment adjustment(const std::string& path) const;

    const LoudnessChoice& choice() const { return current; }
    void setChoice(const LoudnessChoice& choice) { current = choice; }

    std::optional<ClipMeasure> measure(const std::string& path) const { return cache.measureFor(path); }
    int gain(const std::string& path) const { return cache.gainFor(path); }
    // Stored at once (written by the worker; at the latest on destruction).
    void setGain(const std::string& path, int gainDb);

    // The clip (or every clip) is no longer listed: its measure and gain go.
    void forget(const std::string& path);
    void forgetAll();

    // Told on the UI thread after a clip's measure came in.
    void onMeasured(std::function<void(const std::string& path)> listener) { measured = std::move(listener); }
    // Clips still waiting or being measured.
    std::size_t pending() const;

private:
    void run();
    void enqueue(const std::string& path, bool soon);
    void accept(const std::string& path, const FileStamp& stamp, const ClipMeasure& m);
    void startWorker();
    // Gives the worker the cache's text to write; the one writer, so an
    // older text never lands after a newer one.
    void handOverText();

    LoudnessCache cache;
    LoudnessChoice current;
    Post post;
    std::function<void(const std::string&)> measured;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> queue;
    std::size_t busy = 0;
    bool stopping = false;
    std::atomic<bool> quitting{false}; // read by a measure under way
    // The cache's text, written by the worker: a save after each of a
    // thousand measures would put a thousand disk flushes on the UI thread.
    std::optional<std::string> toWrite;
    bool unsaved = false; // measures taken in since the last text handed over
    std::chrono::steady_clock::time_point lastHandedOver{};
    std::thread worker;
    // Lets a measure posted just before destruction find that we are gone.
    std::shared_ptr<ClipLoudness*> self;
};

} // namespace tarno::audio
