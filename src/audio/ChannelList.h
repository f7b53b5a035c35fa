#pragma once
// The output channel list: which entries it shows for the devices the clip
// instance reports, which one it selects and which device that means.
// Plain rules, so they are tested without a sound server.

#include <optional>
#include <string>
#include <vector>

namespace tarno::audio {

// Devices are probed by number up to here and no further.
inline constexpr int MaxDeviceNumber = 128;

// "Pellux In" in a device name is shown as our own channel's name.
std::string channelDisplayText(const std::string& deviceName);
// A display text naming the virtual device.
bool namesVirtualDevice(const std::string& displayText);

struct ChannelChoice {
    std::vector<std::string> texts; // position p shows device p + 1
    int selected = -1;              // position shown as chosen, -1: none
    int device = -1;                // device to play on; -1: the system default
};

// `deviceNames` are devices 1..n; `stored` is the saved position text
// (empty or absent: prefer the virtual device, else the first entry).
ChannelChoice chooseChannel(const std::vector<std::string>& deviceNames, const std::string& stored);

// Device number (1-based) of the last device whose display text names the
// virtual device; 0 when none does.
int findVirtualDevice(const std::vector<std::string>& deviceNames);

} // namespace tarno::audio
