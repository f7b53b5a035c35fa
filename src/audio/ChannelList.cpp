/*
 * Turns raw device names into the texts shown to the user and picks a device from them. Matching
 * is done on the display text, so a renamed channel counts as the virtual device too. List
 * positions start at 0 and device numbers at 1.
 */
#include "audio/ChannelList.h"

#include "storage/IniFile.h"

namespace tarno::audio {

std::string channelDisplayText(const std::string& deviceName)
{
    static const std::string from = "Pellux In";
    static const std::string to = "Tarno-专用通道";
    std::string text = deviceName;
    // The search resumes behind the inserted text, so a replacement is not scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool namesVirtualDevice(const std::string& displayText)
{
    return displayText.find("Tarno") != std::string::npos;
}

ChannelChoice chooseChannel(const std::vector<std::string>& deviceNames, const std::string& stored)
{
    ChannelChoice c;
    int preferred = 0;
    for (int n = 1; n <= MaxDeviceNumber && n <= static_cast<int>(deviceNames.size()); ++n) {
        c.texts.push_back(channelDisplayText(deviceNames[n - 1]));
        if (namesVirtualDevice(c.texts.back()))
            preferred = n - 1; // the highest-numbered match wins
    }
    const int count = static_cast<int>(c.texts.size());
    // With three devices and nothing stored, a match on device 3 selects position 2 and device 3.
    // A stored 5 lies outside 0..2, so both fields stay -1.
    const int position = stored.empty() ? preferred : storage::textToInt(stored);
    if (position >= 0 && position < count) {
        c.selected = position;
        c.device = position + 1;
    }
    return c;
}

int findVirtualDevice(const std::vector<std::string>& deviceNames)
{
    int found = 0;
    for (int n = 1; n <= MaxDeviceNumber && n <= static_cast<int>(deviceNames.size()); ++n)
        if (namesVirtualDevice(channelDisplayText(deviceNames[n - 1])))
            found = n;
    return found;
}

} // namespace tarno::audio
