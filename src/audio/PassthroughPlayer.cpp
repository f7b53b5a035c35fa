#include "audio/PassthroughPlayer.h"

#include "audio/ChannelList.h"

#include <algorithm>

namespace tarno::audio {

PassthroughPlayer::PassthroughPlayer(platform::AudioInstance& instance, platform::AudioInstance& devices)
    : instance(instance), devices(devices)
{
}

void PassthroughPlayer::initialise()
{
    std::vector<std::string> names;
    for (auto& d : devices.devices())
        names.push_back(d.displayName);
    std::lock_guard guard(lock);
    deviceNumber = findVirtualDevice(names);
    instance.init(deviceNumber);
    // The volume is 0 until this point, so a chunk queued before initialise() would carry volume
    // 0.
    volume = 1.0f;
}

bool PassthroughPlayer::playImage(const void* data, std::size_t length)
{
    // 16-bit stereo behind a 46-byte header: the capture's own.
    const std::size_t frames = length > 46 ? (length - 46) / 4 : 0;
    const auto* head = static_cast<const unsigned char*>(data);
    const std::size_t rate = length > 46 ? (head[24] | head[25] << 8 | head[26] << 16) : 0;
    platform::QueueShape shape;
    if (frames > 0 && frames < rate / 10) {
        shape.maxWaiting = std::max<std::size_t>(1, MaxWaitingMs * rate / 1000 / frames);
        shape.leadUsec = LiveLeadUsec;
        shape.steadyUsec = LiveSteadyUsec;
    } else {
        shape.maxWaiting = MaxWaitingChunks;
    }
    std::lock_guard guard(lock);
    instance.queueImage(data, length, volume, shape);
    // On the silent device 0 there never was a virtual device to lose.
    return deviceNumber == 0 || !instance.currentDevice().empty();
}

void PassthroughPlayer::stop()
{
    std::lock_guard guard(lock);
    instance.clearQueue();
}

void PassthroughPlayer::setVolume(int position)
{
    std::lock_guard guard(lock);
    volume = static_cast<float>(position) / 100.0f;
}

bool PassthroughPlayer::isPlaying()
{
    std::lock_guard guard(lock);
    return instance.isQueueActive();
}

} // namespace tarno::audio
