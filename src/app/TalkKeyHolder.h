#pragma once
// Push-to-talk as the program runs it: the talk key rule of the clip player
// with a timer of the UI thread for its alarm, and the system's way to press
// keys, made once a talk key is set. UI thread only.

#include "audio/OutputPlayer.h"
#include "audio/TalkKey.h"
#include "platform/KeyPresser.h"
#include "storage/Settings.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace tarno::app {

class TalkKeyHolder final : private audio::TalkKey::Alarm {
public:
    using PresserFactory = std::function<platform::SystemKeyPresser()>;

    // `tell`: shows the user why keys cannot be pressed here, once per run.
    TalkKeyHolder(audio::OutputPlayer& player, const storage::Settings& settings,
                  std::function<void(const std::string&)> tell,
                  PresserFactory makePresser = platform::makeSystemKeyPresser);
    ~TalkKeyHolder() override;

    // 0: off.
    void setKey(int keyCode);
    // The key Tarno holds down right now, 0 for none.
    int heldKey() const { return talk.holding() ? talk.key() : 0; }

private:
    void start(int ms) override { timer.start(ms); }
    void stop() override { timer.stop(); }

    audio::OutputPlayer& player;
    std::function<void(const std::string&)> tell;
    PresserFactory makePresser;
    bool triedPresser = false;
    QTimer timer;
    std::unique_ptr<platform::KeyPresser> presser;
    audio::TalkKey talk;
};

} // namespace tarno::app
