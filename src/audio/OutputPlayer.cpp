#include "audio/OutputPlayer.h"

#include "audio/ChannelList.h"
#include "audio/engine/AudioClip.h"

#include <filesystem>

namespace tarno::audio {

platform::StreamHandle DualOutput::start(const std::string& path, const platform::PlaybackAdjustment& adjustment)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return 0;
    platform::StreamHandle h = instance.createFileStream(path, adjustment);
    instance.play(h);
    return h;
}

void DualOutput::stopAndFree(platform::StreamHandle h)
{
    instance.stop(h);
    instance.free(h);
}

OutputPlayer::OutputPlayer(platform::AudioInstance& primary, platform::AudioInstance& second)
    : primary(primary), dual(second)
{
}

void OutputPlayer::initialise(OutputControls& c, const storage::Settings& settings)
{
    controls = &c;
    dual.open();

    const ChannelChoice choice =
        chooseChannel(platform::outputDeviceNames(primary), settings.text(storage::keys::Channel));
    c.clearChannels();
    for (std::size_t i = 0; i < choice.texts.size(); ++i) {
        c.addChannel(choice.texts[i], static_cast<int>(i) + 1);
        c.processEvents();
    }
    c.selectChannel(choice.selected);
    // The device is -1 when the stored position is off the list or there are no devices, which
    // opens the system default while no entry is shown as chosen.
    primary.init(choice.device);
}

void OutputPlayer::switchDevice(int device)
{
    if (talk)
        talk->clipEnded();
    primary.release();
    primary.init(device);
}

void OutputPlayer::play(const std::string& path)
{
    play(path, adjuster ? adjuster(path) : platform::PlaybackAdjustment{});
}

void OutputPlayer::play(const std::string& path, const platform::PlaybackAdjustment& adjustment)
{
    stopStreams();
    if (talk)
        talk->clipWanted([this, path, adjustment] { startStreams(path, adjustment); });
    else
        startStreams(path, adjustment);
    if (played)
        played();
}

void OutputPlayer::startStreams(const std::string& path, const platform::PlaybackAdjustment& adjustment)
{
    stream = primary.createFileStream(path, adjustment);
    // On one device the second output would only double the clip: twice as
    // loud, clipped, and heard twice by whoever listens there.
    if ((!controls || controls->dualOutputTicked()) && !outputsCoincide())
        dualStream = dual.start(path, adjustment);
    // The volume goes on before the start: set after it, the first few
    // milliseconds already queued for the server would play at full volume.
    primary.setVolume(stream, volume);
    primary.play(stream);
    if (stream == 0 && unplayable) {
        const std::string message = unplayableMessage(path, engine::checkFile(path));
        if (!message.empty())
            unplayable(message);
    }
}

void OutputPlayer::stopStreams()
{
    primary.stop(stream);
    primary.free(stream);
    dual.stopAndFree(dualStream);
}

void OutputPlayer::stop()
{
    stopStreams();
    if (talk)
        talk->clipEnded();
}

bool OutputPlayer::outputsCoincide()
{
    // An empty name means the device is not known. The outputs then count as different and the
    // second one still plays.
    const std::string device = primary.currentDevice();
    return !device.empty() && device == dual.device();
}

bool OutputPlayer::isPlaying()
{
    // A clip waiting for the talk key's lead counts as playing already.
    return primary.isActive(stream) || (talk && talk->leading());
}

void OutputPlayer::setVolume(int position)
{
    // Position 50 becomes 0.5. The value is stored as well as applied, so that play() can give it
    // to the next stream.
    volume = static_cast<float>(position) / 100.0f;
    primary.setVolume(stream, volume);
}

void OutputPlayer::setDualVolume(int position)
{
    dual.setVolume(dualStream, static_cast<float>(position) / 100.0f);
}

std::string unplayableMessage(const std::string& path, engine::DecodeStatus why)
{
    const std::string name = std::filesystem::path(path).filename().string();
    switch (why) {
    case engine::DecodeStatus::Ok:
        break;
    case engine::DecodeStatus::Missing:
        return "无法播放“" + name + "”：找不到这个文件，它可能已被移动或删除。";
    case engine::DecodeStatus::NotAudio:
        return "无法播放“" + name + "”：文件内容不是能识别的音频（请使用 MP3 或 WAV 文件）。";
    case engine::DecodeStatus::Refused:
        return "无法播放“" + name + "”：文件头里的采样率或声道数不合理，文件可能已损坏。";
    }
    return {};
}

} // namespace tarno::audio
