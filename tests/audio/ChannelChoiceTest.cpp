// The channel list rules against real sinks: what initialise lists and
// selects, and where the first clip then sounds.
#include "AudioTestKit.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tarno;
using namespace tarno::test;

namespace {

struct Sink {
    std::string name;
    std::string description;
};

struct ChannelCase {
    const char* label;
    std::vector<Sink> extraSinks; // after "Speakers (test)", device 1
    std::optional<std::string> stored;
    int selected;
    std::string soundsAt; // sink that receives the clip
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.label; }

class ChannelChoiceTest : public ::testing::TestWithParam<ChannelCase> {};

} // namespace

TEST_P(ChannelChoiceTest, InitialiseSelectsAndPlaysThere)
{
    const ChannelCase& c = GetParam();
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.ok());
    for (auto& s : c.extraSinks)
        ASSERT_GE(pulse.loadNullSink(s.name, s.description), 0);
    TempDir dir;
    ASSERT_TRUE(makeTone(dir.file("tone.wav"), {2.0, 440, 0.5}));
    storage::Settings settings(dir.file("Duro.ini"));
    if (c.stored)
        settings.setText(storage::keys::Channel, *c.stored);

    auto instances = platform::makeAudioInstances();
    audio::OutputPlayer player(*instances.clips, *instances.dual);
    FakeOutputControls controls;
    controls.ticked = false; // only the chosen channel may sound
    player.initialise(controls, settings);
    player.setVolume(100);
    EXPECT_EQ(controls.entries.size(), c.extraSinks.size() + 1);
    EXPECT_EQ(controls.selected, c.selected);

    std::vector<std::string> sinks{SpeakersSink};
    for (auto& s : c.extraSinks)
        sinks.push_back(s.name);
    std::vector<std::unique_ptr<SinkListener>> listeners;
    for (auto& s : sinks) {
        listeners.push_back(std::make_unique<SinkListener>(s));
        ASSERT_TRUE(listeners.back()->isLive()) << s;
        listeners.back()->mark();
    }
    player.play(dir.file("tone.wav"));
    // Where the clip sounds is the point here, not how soon: a stream just
    // opened on a null sink may wait up to 2 s before the server reads it.
    for (std::size_t i = 0; i < sinks.size(); ++i) {
        listeners[i]->waitAfterMark(2500);
        EXPECT_EQ(listeners[i]->sound(0, 2500), sinks[i] == c.soundsAt) << sinks[i];
    }
    player.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, ChannelChoiceTest,
    ::testing::Values(
        ChannelCase{"PelluxReplacedAndPreferred",
                    {{"headset", "Headset (test)"}, {"virtual", "Pellux In (Tarno Virtual Cable)"}},
                    std::nullopt, 2, "virtual"},
        ChannelCase{"HigherOfTwoTarnoDevices",
                    {{"tarno1", "Tarno Cable A"}, {"headset", "Headset (test)"}, {"tarno2", "Tarno Cable B"}},
                    std::nullopt, 3, "tarno2"},
        ChannelCase{"NoMatchTakesPositionZero", {{"headset", "Headset (test)"}}, std::nullopt, 0, "speakers"},
        ChannelCase{"StoredTwoWhateverItsName",
                    {{"virtual", "Pellux In (Tarno Virtual Cable)"}, {"headset", "Headset (test)"}}, "2", 2,
                    "headset"},
        ChannelCase{"StoredPastTheEndUsesTheDefault",
                    {{"virtual", "Pellux In (Tarno Virtual Cable)"}}, "7", -1, "speakers"}),
    [](const auto& info) { return std::string(info.param.label); });
