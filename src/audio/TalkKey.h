#pragma once
// Push-to-talk for the user: while a clip plays into the output channel the
// chosen talk key is held down, so a voice-chat program that sends only while
// that key is down sends the clip. The key goes down a lead before the clip
// starts (the chat program needs a moment to open its microphone) and up a
// tail after the clip's end (its last sound is still on the way), or at once
// when the clip is stopped, the channel switched or the program ends. A key
// the user holds already is theirs: Tarno neither presses nor releases it.
//
// UI thread only. The owner rings the alarm: one timer, started again by
// every start().

#include "platform/KeyPresser.h"
#include "storage/Settings.h"

#include <functional>

namespace tarno::audio {

struct TalkKeyTiming {
    int leadMs = 60;
    int tailMs = 250;
    // How often a playing clip is asked whether it has ended.
    int watchMs = 10;
};

// From the settings file; an absent, non-numeric or absurd value (below 0,
// above 2 s for the lead, above 10 s for the tail) gives the default.
TalkKeyTiming talkKeyTimingFrom(const storage::Settings& settings);

class TalkKey {
public:
    class Alarm {
    public:
        virtual ~Alarm() = default;
        // One ring `ms` from now, replacing one pending.
        virtual void start(int ms) = 0;
        virtual void stop() = 0;
    };

    // `clipPlaying`: whether the clip started last still plays. The presser
    // may be null (no way to press keys here): clips then start at once.
    TalkKey(platform::KeyPresser* presser, Alarm& alarm, std::function<bool()> clipPlaying, TalkKeyTiming timing = {});
    // Lets go of a key Tarno holds.
    ~TalkKey();
    TalkKey(const TalkKey&) = delete;
    TalkKey& operator=(const TalkKey&) = delete;

    // 0: off. Changing the key lets go of the old one first.
    void setKey(int keyCode);
    int key() const { return keyCode; }
    void setPresser(platform::KeyPresser* p);
    void setTiming(TalkKeyTiming t) { timing = t; }

    // A clip is to start: `start` runs now (off, the key held already by
    // Tarno or by the user, or it cannot be pressed) or once the lead is over.
    // A clip wanted during the lead replaces the one waiting.
    void clipWanted(std::function<void()> start);
    // The clip was ended from outside (stop, channel switch, exit): the key
    // goes up now and a clip waiting for its lead is dropped.
    void clipEnded();
    void alarmRang();

    // Tarno holds the key down now (its own press, which hotkeys must not see).
    bool holding() const { return phase != Phase::Idle; }
    // A clip waits for the lead to pass.
    bool leading() const { return phase == Phase::Lead; }

private:
    enum class Phase { Idle, Lead, Talk, Tail };
    void startClip();
    void letGo();

    platform::KeyPresser* presser;
    Alarm& alarm;
    std::function<bool()> clipPlaying;
    TalkKeyTiming timing;
    int keyCode = 0;
    Phase phase = Phase::Idle;
    std::function<void()> waiting;
};

} // namespace tarno::audio
