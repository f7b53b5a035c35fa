// The program as a user starts it: one instance records itself, a second
// start asks before closing the first and obeys the answer.
#include "storage/IniFile.h"
#include "support/KeyInjector.h"
#include "support/PrivatePulse.h"
#include "support/TarnoProcess.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace tarno;
using namespace std::chrono_literals;

namespace {

void answer(const std::string& window, const std::string& key)
{
    test::focusWindow(std::stoul(window));
    test::keyDown(key);
    test::keyUp(key);
}

} // namespace

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test session's display";
        std::filesystem::create_directories(home.file("Documents/DURO/Music"));
    }
    int recordedPid() const { return storage::IniFile(home.file("Documents/RURU.ini")).readInt("PID", "int"); }

    test::TempDir home;
    // Tarno's self-check may create its virtual device: keep that away from
    // the session's shared audio server.
    test::PrivatePulse pulse;
};

TEST_F(StartupTest, RecordsItselfAndLeavesTheStorageNotice)
{
    test::TarnoProcess first(TARNO_EXECUTABLE, home.path());
    ASSERT_TRUE(test::waitFor([&] { return recordedPid() == first.pid(); }));
    // The notice is written after the id, so it may still be on its way.
    EXPECT_TRUE(test::waitFor(
        [&] { return std::filesystem::exists(home.file("Documents/DURO/Music/1A此目录文件请不要随意删除！.txt")); },
        std::chrono::seconds(5)));
    EXPECT_FALSE(first.exitStatus());
}

TEST_F(StartupTest, SecondStartAsksAndObeys)
{
    test::TarnoProcess first(TARNO_EXECUTABLE, home.path());
    ASSERT_TRUE(test::waitFor([&] { return recordedPid() == first.pid(); }));

    // Escape answers No: the new one ends at once, the old one runs on.
    {
        test::TarnoProcess second(TARNO_EXECUTABLE, home.path());
        std::string box;
        ASSERT_TRUE(test::waitFor([&] { return !(box = test::findWindow("信息：")).empty(); }));
        answer(box, "Escape");
        ASSERT_TRUE(test::waitFor([&] { return second.exitStatus().has_value(); }));
        EXPECT_EQ(second.exitStatus(), 0);
        EXPECT_FALSE(first.exitStatus());
        EXPECT_EQ(recordedPid(), first.pid());
    }

    // Return answers Yes: the old one is closed, the new one takes over.
    test::TarnoProcess third(TARNO_EXECUTABLE, home.path());
    std::string box;
    ASSERT_TRUE(test::waitFor([&] { return !(box = test::findWindow("信息：")).empty(); }));
    answer(box, "Return");
    EXPECT_TRUE(test::waitFor([&] { return first.exitStatus().has_value(); }));
    EXPECT_TRUE(test::waitFor([&] { return recordedPid() == third.pid(); }));
    EXPECT_FALSE(third.exitStatus());
}
