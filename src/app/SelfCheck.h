#pragma once
// The check between start-up and the main window: makes sure the virtual
// audio device exists (installing it when it does not), then that the two
// storage folders exist, and says what the window is to do next.
//
// Runs on the UI thread. Its waits are short sleeps, each followed by a
// round of pending window events, so the window repaints and can be dragged
// (and closed) while an installation runs.

#include "platform/BackgroundProcess.h"
#include "storage/StorageLayout.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarno::app {

// Colours of the status lines, as Windows colour references (0x00BBGGRR).
inline constexpr int StatusRed = 255;
inline constexpr int StatusGreen = 65280;

// "Tarno" or "Pellux" anywhere in the name, letter case as written.
bool isVirtualDeviceName(std::string_view name);
bool hasVirtualDevice(const std::vector<std::string>& outputDeviceNames);

// What the check shows; the window implements it.
class SelfCheckView {
public:
    virtual ~SelfCheckView() = default;
    virtual void setDriverStatus(const std::string& text) = 0;
    virtual void setDriverStatusColour(int colour) = 0;
    virtual void setStorageStatus(const std::string& text) = 0;
    virtual void setStorageStatusColour(int colour) = 0;
    // A modal box with an OK button; returns when the user has closed it.
    virtual void showMessage(const std::string& text) = 0;
    // Why the virtual device could not be made, on a line of its own under
    // the red status line.
    virtual void setFailureReason(const std::string& text) = 0;
};

// The reason line for an installer that did not bring the device: from what
// it wrote to standard error and how it ended (nullopt: still running).
std::string installerFailureReason(const std::string& errorOutput, std::optional<int> exitStatus);

struct SelfCheckServices {
    // Names of the output devices (the audio engine's list 1..n).
    std::function<std::vector<std::string>()> outputDeviceNames;
    // Starts the installer of the virtual device; nullptr when it could not
    // be started at all.
    std::function<std::unique_ptr<platform::BackgroundProcess>()> startInstaller;
    std::function<void(int milliseconds)> sleep;
    std::function<void()> processEvents;
    // Asked after every round of events: true once the user has closed the
    // window, and the check is to give up at once. Optional.
    std::function<bool()> stopRequested;
};

class SelfCheck {
public:
    enum class Outcome {
        OpenMainWindow, // all is there
        DriverFailed,   // the virtual device could not be installed: the window stays with its red line and reason
        StorageFailed,  // a storage folder could not be created: the window stays with its red line
        Stopped,        // the user closed the window while the check ran
    };

    // Counts and sleeps of the waits, in one place.
    static constexpr int StartLooks = 1000;       // looks for the installer having started...
    static constexpr int StartLookSleepMs = 50;   // ...this far apart: about 50 s
    static constexpr int SettleSteps = 1000;      // a second of 1 ms steps once it works
    static constexpr int FinishChecks = 1000;     // checks for the device...
    static constexpr int FinishCheckSleepMs = 500; // ...this far apart: at least 500 s
    static constexpr int StoragePauseSteps = 250; // half a second of 2 ms steps between the folders
    static constexpr int StoragePauseSleepMs = 2;

    SelfCheck(const storage::StorageLayout& layout, SelfCheckView& view, SelfCheckServices services);

    // The window has just been created.
    void begin();
    // The start timer has fired: runs the whole check.
    Outcome run();

private:
    enum class Step { Pass, Fail, Stopped };
    Step checkDriver();
    Step fail(const std::string& reason);
    Outcome checkStorage();
    bool devicePresent();
    // `count` rounds of sleep and events; false when the user stopped us.
    bool pause(int count, int sleepMs);

    const storage::StorageLayout& layout;
    SelfCheckView& view;
    SelfCheckServices services;
};

} // namespace tarno::app
