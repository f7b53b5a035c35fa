#include "audio/ClipLoudness.h"

#include "platform/ThreadPriority.h"
#include "storage/Settings.h"

#include <algorithm>
#include <cmath>

namespace tarno::audio {

LoudnessChoice readLoudnessChoice(const storage::Settings& settings)
{
    namespace k = storage::keys;
    LoudnessChoice c;
    const auto flag = [&](storage::SettingKey key, bool fallback) {
        const auto v = settings.find(key);
        return v && !v->empty() ? settings.number(key) != 0 : fallback;
    };
    c.normalise = flag(k::LoudnessOn, true);
    c.skipSilence = flag(k::SkipSilence, true);
    if (const auto v = settings.find(k::LoudnessTarget); v && !v->empty())
        c.targetLufs = std::clamp(settings.number(k::LoudnessTarget), static_cast<int>(MinTargetLufs),
                                  static_cast<int>(MaxTargetLufs));
    return c;
}

void writeLoudnessChoice(storage::Settings& settings, const LoudnessChoice& choice)
{
    namespace k = storage::keys;
    settings.setNumber(k::LoudnessOn, choice.normalise ? 1 : 0);
    settings.setNumber(k::LoudnessTarget, std::lround(choice.targetLufs));
    settings.setNumber(k::SkipSilence, choice.skipSilence ? 1 : 0);
}

ClipLoudness::ClipLoudness(std::string cacheFile, LoudnessChoice choice, Post post)
    : cache(std::move(cacheFile)), current(choice), post(std::move(post)), self(std::make_shared<ClipLoudness*>(this))
{
    cache.load();
}

ClipLoudness::~ClipLoudness()
{
    {
        std::lock_guard guard(lock);
        stopping = true;
        queue.clear();
    }
    quitting.store(true);
    wake.notify_all();
    if (worker.joinable())
        worker.join();
    *self = nullptr;
    if (unsaved || toWrite)
        cache.save();
}

void ClipLoudness::measureSoon(const std::string& path) { enqueue(path, true); }
void ClipLoudness::measureLater(const std::string& path) { enqueue(path, false); }

void ClipLoudness::enqueue(const std::string& path, bool soon)
{
    if (!cache.needsMeasure(path))
        return;
    {
        std::lock_guard guard(lock);
        std::erase(queue, path);
        if (soon)
            queue.push_front(path);
        else
            queue.push_back(path);
    }
    startWorker();
    wake.notify_one();
}

void ClipLoudness::startWorker()
{
    // Started with the first clip to measure, so a list measured before
    // costs no thread.
    if (!worker.joinable())
        worker = std::thread([this] { run(); });
}

std::size_t ClipLoudness::pending() const
{
    std::lock_guard guard(lock);
    return queue.size() + busy;
}

void ClipLoudness::run()
{
    platform::lowerThisThreadPriority();
    std::unique_lock guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return stopping || !queue.empty() || toWrite; });
        if (stopping)
            return;
        if (toWrite) {
            const std::string text = std::move(*toWrite);
            toWrite.reset();
            guard.unlock();
            cache.writeText(text);
            guard.lock();
            continue;
        }
        const std::string path = queue.front();
        queue.pop_front();
        ++busy;
        guard.unlock();
        // Stamped before measuring: a file replaced meanwhile then fails the
        // stamp check and is measured again, instead of keeping the old
        // file's figures under the new stamp.
        const auto stamp = stampOf(path);
        std::optional<ClipMeasure> m = stamp ? measureClip(path, &quitting) : std::nullopt;
        if (m && stamp)
            post([weak = std::weak_ptr<ClipLoudness*>(self), path, s = *stamp, m = *m] {
                if (auto alive = weak.lock(); alive && *alive)
                    (*alive)->accept(path, s, m);
            });
        guard.lock();
        --busy;
    }
}

void ClipLoudness::accept(const std::string& path, const FileStamp& stamp, const ClipMeasure& m)
{
    // Deleted or replaced while it was measured: nothing to keep.
    if (stampOf(path) != stamp)
        return;
    cache.setMeasure(path, stamp, m);
    unsaved = true;
    // Written when the queue runs dry, and every few seconds while it is
    // long, so a quit midway loses little.
    if (pending() == 0 || std::chrono::steady_clock::now() - lastHandedOver > std::chrono::seconds(5))
        handOverText();
    if (measured)
        measured(path);
}

platform::PlaybackAdjustment ClipLoudness::adjustment(const std::string& path) const
{
    return adjustmentFor(cache.measureFor(path), cache.gainFor(path), current);
}

void ClipLoudness::setGain(const std::string& path, int gainDb)
{
    cache.setGain(path, gainDb);
    handOverText();
}

void ClipLoudness::forget(const std::string& path)
{
    if (cache.forget(path))
        handOverText();
}

void ClipLoudness::forgetAll()
{
    {
        std::lock_guard guard(lock);
        queue.clear();
    }
    if (cache.forgetAll())
        handOverText();
}

void ClipLoudness::handOverText()
{
    {
        std::lock_guard guard(lock);
        toWrite = cache.text();
    }
    unsaved = false;
    lastHandedOver = std::chrono::steady_clock::now();
    startWorker();
    wake.notify_one();
}

} // namespace tarno::audio
