// The program's push-to-talk where keys cannot be pressed: the user is told
// why once per run, and clips start at once.
#include "app/TalkKeyHolder.h"
#include "platform/AudioLibrary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tarno;

TEST(TalkKeyHolder, WithoutAWayToPressKeysTellsOnceAndPlaysAtOnce)
{
    test::TempDir home;
    storage::Settings settings(home.file("Duro.ini"));
    // Unbound instances: no sound server is needed to start a clip that fails.
    auto primary = platform::makeAudioInstance();
    auto second = platform::makeAudioInstance();
    audio::OutputPlayer player(*primary, *second);
    std::vector<std::string> told;
    int made = 0;
    {
        app::TalkKeyHolder holder(player, settings, [&told](const std::string& why) { told.push_back(why); }, [&made] {
            ++made;
            return platform::SystemKeyPresser{nullptr, "需要 /dev/uinput"};
        });
        holder.setKey(0);
        EXPECT_EQ(made, 0) << "nothing is made while push-to-talk is off";
        holder.setKey(118);
        holder.setKey(0);
        holder.setKey(119);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(told, (std::vector<std::string>{"需要 /dev/uinput"}));
        player.play(home.file("missing.wav"));
        EXPECT_EQ(holder.heldKey(), 0);
        EXPECT_FALSE(player.isPlaying()) << "a clip waited for a lead with no key to press";
    }
    player.play(home.file("missing.wav")); // the holder is gone: the player no longer calls it
    EXPECT_FALSE(player.isPlaying());
}
