// Tarno as a whole, on a machine without its virtual device: it installs the
// device, opens its list, and a clip's hotkey pressed while another program
// has the keyboard is heard in the virtual microphone; the stop hotkey ends it.
#include "platform/TextCodec.h"
#include "storage/IniFile.h"
#include "support/FocusWindow.h"
#include "support/KeyInjector.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulse.h"
#include "support/SoundFiles.h"
#include "support/TarnoProcess.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace tarno;
using namespace std::chrono_literals;

namespace {

void tap(const std::string& key)
{
    test::keyDown(key);
    std::this_thread::sleep_for(150ms); // several keyboard polls
    test::keyUp(key);
}

} // namespace

TEST(EndToEnd, HotkeyPlaysIntoTheVirtualMicrophoneOfAFreshMachine)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the test session's display";
    // Objects die in reverse order, so the Tarno process object declared further down goes before
    // the sound server and the home folder it uses.
    test::TempDir home;
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ok());

    const std::string clip = home.file("Documents/DURO/Music/tone.wav");
    // Writing this file first means that the folder exists when the tone is written into it.
    home.write("Documents/DURO/Music/.keep", "");
    // An amplitude of 0.5 stays well above the 0.1 that hasSound is asked for below.
    ASSERT_TRUE(test::makeTone(clip, {.seconds = 4, .frequency = 1000, .amplitude = 0.5}));
    // The clip row and the stop key are written before Tarno starts, so they are there for its
    // first read.
    home.write("Documents/DURO/Music/MuList.txt", platform::encodeLocal("tone.wav|F1键|" + clip + "|138\r\n"));
    storage::IniFile settings(home.file("Documents/Duro.ini"));
    settings.write("停止", "名", "F2键");
    settings.write("停止", "值", "139");

    test::FocusWindow game;
    ASSERT_TRUE(game.ok());
    test::TarnoProcess tarno(TARNO_EXECUTABLE, home.path());
    ASSERT_TRUE(test::waitFor([&] { return !test::findWindow("QQ群").empty(); }, 30s)) << "main window never opened";
    EXPECT_NE(pulse.pactl({"list", "short", "sources"}).out.find("tarno_virtual_mic"), std::string::npos);
    // The main window has opened since the game window was made, so the keyboard is given back to
    // the game before any key is tapped.
    ASSERT_TRUE(game.focus());

    // Recording is live before F1 goes down, so the start of the clip cannot be missed.
    test::MonitorRecorder microphone(test::MonitorRecorder::Source{"tarno_virtual_mic"});
    ASSERT_TRUE(microphone.waitLive());
    tap("F1");
    EXPECT_TRUE(test::waitFor([&] { return test::hasSound(microphone.samples(), 0.1f); }, 5s));
    EXPECT_TRUE(game.hasFocus());

    tap("F2");
    std::this_thread::sleep_for(300ms);
    // The first recorder has already taken in the tone, so silence is checked on a new one, after
    // a short pause for sound still on its way.
    test::MonitorRecorder afterStop(test::MonitorRecorder::Source{"tarno_virtual_mic"});
    ASSERT_TRUE(afterStop.waitLive());
    // Without a minimum of samples, an empty recording would pass as silence.
    ASSERT_TRUE(afterStop.waitSamples(48000));
    EXPECT_FALSE(test::hasSound(afterStop.samples(), 0.1f)) << "the clip should have stopped";
    // Silence would also follow if Tarno had died, hence this last check.
    EXPECT_FALSE(tarno.exitStatus());
}
