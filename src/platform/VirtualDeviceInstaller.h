#pragma once
// Creates and removes the virtual audio device: a virtual speaker that Tarno
// plays into ("Pellux In", shown as Tarno's own channel) and a virtual
// microphone fed by it ("Pellux Out") that voice-chat programs select.
// Both are kept for the next login. Runs in a child process of Tarno's own
// (see the --install-virtual-device option), so a slow or stuck sound server
// never freezes the window that waits for it.

#include <memory>
#include <string>

namespace tarno::platform {

// Words of the reasons install() gives for the two failures a user can mend
// alone, so that a caller can explain them in the user's language.
inline constexpr const char* NoSoundServerReason = "no sound server answers";
inline constexpr const char* PactlMissingReason = "pactl could not be run";

class VirtualDeviceInstaller {
public:
    virtual ~VirtualDeviceInstaller() = default;

    // Creates what is missing of the device now and for the next login.
    // False with a reason for the user in `error`; `warning` tells of
    // something that did not stop the device from working now.
    virtual bool install(std::string& error, std::string& warning) = 0;

    // Takes the device out of the running server and out of the user's
    // configuration, leaving everything else of it as it was.
    virtual bool remove(std::string& error, std::string& warning) = 0;
};

std::unique_ptr<VirtualDeviceInstaller> makeVirtualDeviceInstaller();

} // namespace tarno::platform
