#pragma once
// The rules of the microphone wizard: it captures one device after the other
// from number 0, plays it back on the default output (the passthrough's
// `localMonitor`) and stores the device the user confirms. The window on top
// only shows what this says.
//
// Tarno's own virtual microphone is never offered (choosing it would feed
// the virtual device back into itself); the capture service lists no
// monitors. Every other device is, stereo mixes and MIDI inputs included.
//
// UI thread only. Construction is the window's creation: it starts testing
// device 0 at once.

#include "mic/MicPassthrough.h"

#include <functional>
#include <string>
#include <vector>

namespace tarno::storage {
class Settings;
}

namespace tarno::mic {

// The main window's passthrough toggle. Switching it here must not count as
// a click.
struct PassthroughToggleState {
    std::function<bool()> isOn;
    std::function<void(bool)> setOn;
};

class MicWizard {
public:
    enum class Stage {
        Testing,   // `按钮1` shown
        Confirmed, // the user heard himself; the device is stored
        Exhausted, // no device left to try
        Closed,    // `按钮2` "关 闭" was clicked: the window closes
    };

    MicWizard(MicPassthrough& passthrough, storage::Settings& settings, PassthroughToggleState toggle);
    ~MicWizard();
    MicWizard(const MicWizard&) = delete;
    MicWizard& operator=(const MicWizard&) = delete;

    // `按钮2`: the next device while testing, else close.
    Stage next();
    // `按钮1`: the device under test is the microphone.
    void confirm();
    // The window went away any other way (its close box).
    void closedOtherwise();
    // The device under test went away (unplugged): the devices are listed
    // afresh and the one after it is tested, as if the user had found
    // nothing on it; Exhausted when none is left.
    Stage deviceLost();

    Stage stage() const { return current; }
    // The capture device number under test.
    int deviceIndex() const { return index; }
    // The devices offered.
    int deviceCount() const { return static_cast<int>(candidates.size()); }
    const std::vector<int>& offered() const { return candidates; }
    const std::string& deviceName() const { return name; }

private:
    void test(int device);
    void listCandidates();

    MicPassthrough& passthrough;
    storage::Settings& settings;
    PassthroughToggleState toggle;
    Stage current = Stage::Testing;
    std::vector<int> candidates; // capture device numbers, in order
    std::size_t position = 0;    // into `candidates`
    int index = 0;
    std::string name;
};

} // namespace tarno::mic
