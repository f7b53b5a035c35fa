// What the user is told when the sound server comes back, and the install
// that can then be run again, with a scripted device list and installer.
#include "app/VirtualDeviceGuard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace tarno;
using app::VirtualDeviceGuard;

namespace {

struct World {
    std::vector<std::string> devices{"Speakers"};
    int installersStarted = 0;
    bool installerStarts = true;
    std::optional<int> installerStatus; // nullopt: still running
    std::vector<std::string> devicesAfterInstall{"Speakers", "Pellux In (Tarno Virtual Cable)"};
    std::string installerError;
    std::vector<std::pair<std::string, bool>> told;

    class Process : public platform::BackgroundProcess {
    public:
        explicit Process(World& w) : world(w) {}
        bool hasStarted() override { return true; }
        std::optional<int> exitStatus() override
        {
            if (world.installerStatus && *world.installerStatus == 0)
                world.devices = world.devicesAfterInstall;
            return world.installerStatus;
        }
        std::string errorOutput() override { return world.installerError; }
        World& world;
    };

    VirtualDeviceGuard guard()
    {
        return VirtualDeviceGuard({[this] { return devices; },
                                   [this]() -> std::unique_ptr<platform::BackgroundProcess> {
                                       ++installersStarted;
                                       if (!installerStarts)
                                           return nullptr;
                                       return std::make_unique<Process>(*this);
                                   },
                                   [this](const std::string& text, bool offers) { told.emplace_back(text, offers); }});
    }
};

} // namespace

TEST(VirtualDeviceGuard, TellsOnlyWhenTheServerComesBackWithoutTheDevice)
{
    struct Case {
        const char* what;
        std::vector<std::string> devices;
        bool told;
    } cases[] = {
        {"device back too", {"Speakers", "Pellux In (Tarno Virtual Cable)"}, false},
        {"device gone", {"Speakers"}, true},
        {"no devices at all", {}, true},
        {"a name only in other letter case", {"pellux in"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.devices = c.devices;
        auto g = w.guard();
        g.serverBack();
        ASSERT_EQ(w.told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(w.told[0].first, app::DeviceMissingText);
            EXPECT_TRUE(w.told[0].second) << "the notice offers the install";
        }
        EXPECT_EQ(w.installersStarted, 0) << "nothing is installed before the user asks";
    }
}

TEST(VirtualDeviceGuard, TheInstallRunsOnceAtATimeAndTellsHowItEnded)
{
    struct Case {
        const char* what;
        bool starts;
        std::optional<int> status;
        std::vector<std::string> devicesAfter;
        std::string error;
        bool ok;
        std::string saysAlso; // part of the failure text
    } cases[] = {
        {"installed", true, 0, {"Speakers", "Pellux In (Tarno Virtual Cable)"}, "", true, ""},
        {"ended well but no device", true, 0, {"Speakers"}, "", false, "原因："},
        {"failed with a reason", true, 1, {"Speakers"}, "pactl: refused\n", false, "pactl: refused"},
        {"could not start", false, std::nullopt, {}, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.installerStarts = c.starts;
        w.devicesAfterInstall = c.devicesAfter;
        w.installerError = c.error;
        auto g = w.guard();
        g.serverBack();
        w.told.clear();
        EXPECT_EQ(g.reinstall(), c.starts);
        if (!c.starts) {
            ASSERT_EQ(w.told.size(), 1u);
            EXPECT_EQ(w.told[0].first, app::DeviceInstallerMissingText);
            continue;
        }
        EXPECT_TRUE(g.poll()) << "still running";
        EXPECT_TRUE(g.reinstall());
        EXPECT_EQ(w.installersStarted, 1) << "a second click while it runs starts no second installer";
        g.serverBack();
        EXPECT_TRUE(w.told.empty()) << "no notice over a running install";
        w.installerStatus = c.status;
        EXPECT_FALSE(g.poll());
        EXPECT_FALSE(g.installing());
        ASSERT_EQ(w.told.size(), 1u);
        if (c.ok) {
            EXPECT_EQ(w.told[0], std::make_pair(std::string(app::DeviceReinstalledText), false));
        } else {
            EXPECT_EQ(w.told[0].first.rfind(app::DeviceReinstallFailedText, 0), 0u);
            EXPECT_NE(w.told[0].first.find(c.saysAlso), std::string::npos) << w.told[0].first;
            EXPECT_TRUE(w.told[0].second) << "it can be tried again";
        }
    }
}

TEST(VirtualDeviceGuard, AnInstallerThatNeverEndsIsGivenUp)
{
    World w;
    auto g = w.guard();
    ASSERT_TRUE(g.reinstall());
    int polls = 1;
    while (g.poll())
        ++polls;
    EXPECT_EQ(polls, VirtualDeviceGuard::MaxPolls);
    ASSERT_EQ(w.told.size(), 1u);
    EXPECT_EQ(w.told[0].first.rfind(app::DeviceReinstallFailedText, 0), 0u);
}
