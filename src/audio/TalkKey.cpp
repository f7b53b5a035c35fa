/*
 * Holds a key around each clip by stepping through Idle, Lead, Talk and Tail. clipWanted presses
 * the key and parks the clip, and from then on each ring of the single alarm moves things along:
 * the phase says whether a ring means that the lead is over, that it is time to look at the clip
 * again, or that the tail is over. letGo is the one way back to Idle and the only place where the
 * key is released, so a phase other than Idle means that a press is still to be undone.
 */
#include "audio/TalkKey.h"

namespace tarno::audio {

namespace {
int numberOr(const storage::Settings& settings, storage::SettingKey key, int fallback, int most)
{
    const auto text = settings.find(key);
    if (!text || text->empty())
        return fallback;
    const int value = storage::textToInt(*text);
    // textToInt reads "abc" as 0; only a real 0 counts as one.
    if (value == 0 && text->find('0') == std::string::npos)
        return fallback;
    // With a `most` of 2000, "1500" is taken, while "2500" and "-5" give the fallback; a real "0"
    // is kept and means no wait.
    return value < 0 || value > most ? fallback : value;
}
} // namespace

TalkKeyTiming talkKeyTimingFrom(const storage::Settings& settings)
{
    TalkKeyTiming t;
    t.leadMs = numberOr(settings, storage::keys::TalkKeyLead, t.leadMs, 2000);
    t.tailMs = numberOr(settings, storage::keys::TalkKeyTail, t.tailMs, 10000);
    return t;
}

TalkKey::TalkKey(platform::KeyPresser* p, Alarm& a, std::function<bool()> playing, TalkKeyTiming t)
    : presser(p), alarm(a), clipPlaying(std::move(playing)), timing(t)
{
}

TalkKey::~TalkKey()
{
    letGo();
}

void TalkKey::setKey(int code)
{
    if (code == keyCode)
        return;
    // A clip waiting for its lead starts now rather than never.
    auto start = phase == Phase::Lead ? std::move(waiting) : nullptr;
    // Must come before keyCode changes, since letGo releases whatever keyCode names; it also
    // clears `waiting`, which is why the clip was moved out above.
    letGo();
    keyCode = code;
    if (start)
        start();
}

void TalkKey::setPresser(platform::KeyPresser* p)
{
    // The press is undone through the presser that made it, so this has to precede the swap.
    letGo();
    presser = p;
}

void TalkKey::clipWanted(std::function<void()> start)
{
    switch (phase) {
    case Phase::Lead:
        // The running alarm is left alone: a clip wanted 40 ms into a 60 ms lead starts 20 ms
        // later.
        waiting = std::move(start);
        return;
    case Phase::Talk:
    case Phase::Tail:
        // The key has been down long enough already.
        waiting = std::move(start);
        startClip();
        return;
    case Phase::Idle:
        break;
    }
    // The order matters: a key found down is not pressed, and the phase stays Idle, so letGo will
    // not release it later.
    if (keyCode == 0 || !presser || presser->isDown(keyCode) || !presser->press(keyCode)) {
        start();
        return;
    }
    phase = Phase::Lead;
    waiting = std::move(start);
    alarm.start(timing.leadMs);
}

void TalkKey::startClip()
{
    auto start = std::move(waiting);
    // A moved-from std::function has no specified content, so it is emptied by hand. Phase and
    // `waiting` are settled before the call, in case `start` comes back into this object.
    waiting = nullptr;
    phase = Phase::Talk;
    if (start)
        start();
    // A clip that could not start makes no sound to wait for.
    if (!clipPlaying()) {
        letGo();
        return;
    }
    alarm.start(timing.watchMs);
}

void TalkKey::clipEnded()
{
    letGo();
}

void TalkKey::alarmRang()
{
    switch (phase) {
    case Phase::Idle:
        return;
    case Phase::Lead:
        startClip();
        return;
    case Phase::Talk:
        if (clipPlaying()) {
            // The clip's end is noticed by asking, so the tail begins up to watchMs after it: at
            // the defaults the key rises about 250 to 260 ms after the last frame.
            alarm.start(timing.watchMs);
        } else {
            phase = Phase::Tail;
            alarm.start(timing.tailMs);
        }
        return;
    case Phase::Tail:
        letGo();
        return;
    }
}

void TalkKey::letGo()
{
    // Cleared before the Idle test, so no path through here leaves a clip behind; the test makes
    // repeated calls harmless and prevents a second release.
    waiting = nullptr;
    if (phase == Phase::Idle)
        return;
    phase = Phase::Idle;
    alarm.stop();
    if (presser)
        presser->release(keyCode);
}

} // namespace tarno::audio
