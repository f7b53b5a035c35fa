#include "app/TalkKeyHolder.h"

namespace tarno::app {

TalkKeyHolder::TalkKeyHolder(audio::OutputPlayer& p, const storage::Settings& settings,
                             std::function<void(const std::string&)> t, PresserFactory factory)
    : player(p), tell(std::move(t)), makePresser(std::move(factory)),
      talk(nullptr, *this, [&p] { return p.isPlaying(); }, audio::talkKeyTimingFrom(settings))
{
    // The lead and the tail are felt in a voice chat: keep them to the ms.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] { talk.alarmRang(); });
    player.setTalkKey(&talk);
}

TalkKeyHolder::~TalkKeyHolder()
{
    player.setTalkKey(nullptr);
}

void TalkKeyHolder::setKey(int keyCode)
{
    if (keyCode != 0 && !triedPresser) {
        triedPresser = true;
        platform::SystemKeyPresser made = makePresser();
        presser = std::move(made.presser);
        talk.setPresser(presser.get());
        if (!presser && tell && !made.why.empty())
            tell(made.why);
    }
    talk.setKey(keyCode);
}

} // namespace tarno::app
