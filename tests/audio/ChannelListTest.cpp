/*
 * Checks how device names become the channel list, and which entry is selected and opened.
 * chooseChannel takes the names and the stored text and gives display texts, a list position
 * counted from 0 and a device number counted from 1. A stored position overrides the match by
 * name, and one outside the list selects nothing.
 */
#include "audio/ChannelList.h"

#include <gtest/gtest.h>

using namespace tarno::audio;

TEST(ChannelDisplayText, ReplacesEveryPelluxInCaseSensitively)
{
    EXPECT_EQ(channelDisplayText("Pellux In (Virtual Cable)"), "Tarno-专用通道 (Virtual Cable)");
    EXPECT_EQ(channelDisplayText("Pellux In/Pellux In"), "Tarno-专用通道/Tarno-专用通道");
    EXPECT_EQ(channelDisplayText("pellux in"), "pellux in");
    EXPECT_EQ(channelDisplayText("Pellux Out"), "Pellux Out");
}

// When an entry is selected, device is selected + 1; when none is, both are -1.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> devices;
    std::string stored;
    int selected;
    int device;
};

// GoogleTest finds this by argument type and prints the case name in failures instead of raw
// bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChooseChannel : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseChannel, SelectsAndOpens)
{
    const auto& c = GetParam();
    ChannelChoice choice = chooseChannel(c.devices, c.stored);
    // Every device keeps its entry, whether or not its name matches.
    EXPECT_EQ(choice.texts.size(), c.devices.size());
    EXPECT_EQ(choice.selected, c.selected);
    EXPECT_EQ(choice.device, c.device);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseChannel,
    ::testing::Values(
        ChoiceCase{"PelluxPreferred", {"Speakers", "Headset", "Pellux In (Cable)"}, "", 2, 3},
        ChoiceCase{"HighestTarnoWins", {"Tarno A", "Speakers", "Tarno B", "Headset"}, "", 2, 3},
        ChoiceCase{"NoMatchTakesFirst", {"Speakers", "Headset"}, "", 0, 1},
        ChoiceCase{"StoredPositionWinsOverName", {"Speakers", "Pellux In", "Headset"}, "2", 2, 3},
        ChoiceCase{"StoredZeroIsAChoice", {"Speakers", "Pellux In"}, "0", 0, 1},
        ChoiceCase{"StoredPastTheEnd", {"Speakers", "Pellux In"}, "5", -1, -1},
        ChoiceCase{"StoredNegative", {"Speakers", "Pellux In"}, "-1", -1, -1},
        ChoiceCase{"StoredGarbageReadsAsZero", {"Speakers", "Pellux In"}, "abc", 0, 1},
        ChoiceCase{"NoDevicesNothingStored", {}, "", -1, -1},
        ChoiceCase{"NoDevicesStored", {}, "0", -1, -1},
        ChoiceCase{"LowercaseTarnoIsNoMatch", {"Speakers", "tarno cable"}, "", 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseChannel, ListsAtMostTheProbedDevices)
{
    std::vector<std::string> many(MaxDeviceNumber + 5, "Speakers");
    // The only match lies past the limit, so it is neither listed nor selected and the choice
    // falls back to position 0.
    many.back() = "Tarno late";
    ChannelChoice choice = chooseChannel(many, "");
    EXPECT_EQ(choice.texts.size(), static_cast<std::size_t>(MaxDeviceNumber));
    EXPECT_EQ(choice.selected, 0);
}

TEST(FindVirtualDevice, GivesTheLastMatchingDeviceNumberOrZero)
{
    // The result is a device number, not a position: index 2 gives 3, which leaves 0 free to mean
    // no match.
    EXPECT_EQ(findVirtualDevice({"Speakers", "Headset", "Pellux In (Cable)"}), 3);
    EXPECT_EQ(findVirtualDevice({"Tarno A", "Tarno B", "Speakers"}), 2);
    EXPECT_EQ(findVirtualDevice({"Speakers"}), 0);
    EXPECT_EQ(findVirtualDevice({}), 0);
}
