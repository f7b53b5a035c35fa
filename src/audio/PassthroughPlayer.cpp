#include "audio/PassthroughPlayer.h"

#include "audio/ChannelList.h"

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
    volume = 1.0f;
}

bool PassthroughPlayer::playImage(const void* data, std::size_t length)
{
    std::lock_guard guard(lock);
    instance.queueImage(data, length, volume, MaxWaitingChunks);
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
