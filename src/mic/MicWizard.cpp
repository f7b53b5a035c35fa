#include "mic/MicWizard.h"

#include "storage/Settings.h"

namespace tarno::mic {

MicWizard::MicWizard(MicPassthrough& mic, storage::Settings& store, PassthroughToggleState toggleState)
    : passthrough(mic), settings(store), toggle(std::move(toggleState))
{
    passthrough.setLocalMonitor(true);
    auto& capture = passthrough.captureService();
    listCandidates();
    // The passthrough pauses while the user listens; the toggle keeps showing
    // on, so closing the wizard brings it back.
    if (toggle.isOn())
        passthrough.stopCapture();
    name.clear();
    if (candidates.empty())
        return; // nothing to listen to: the first `按钮2` ends the test
    index = candidates.front();
    capture.deviceName(index, name);
    passthrough.startCapture(index);
}

void MicWizard::listCandidates()
{
    candidates.clear();
    auto& capture = passthrough.captureService();
    const int all = capture.deviceCount();
    for (int i = 0; i < all; ++i) {
        std::string n;
        if (capture.deviceName(i, n) == platform::CaptureOk && !isOwnVirtualMicrophone(n))
            candidates.push_back(i);
    }
}

MicWizard::Stage MicWizard::deviceLost()
{
    if (current != Stage::Testing)
        return current;
    const std::string lost = name;
    passthrough.stopCapture();
    // The devices after the lost one moved up a number: the one now at its
    // place in the list is the next. A server slow to drop the lost one
    // from its list still names it there.
    listCandidates();
    auto& capture = passthrough.captureService();
    while (position < candidates.size()) {
        std::string n;
        if (capture.deviceName(candidates[position], n) != platform::CaptureOk || n != lost)
            break;
        ++position;
    }
    if (position >= candidates.size()) {
        toggle.setOn(false);
        current = Stage::Exhausted;
        return current;
    }
    index = candidates[position];
    test(index);
    return current;
}

MicWizard::~MicWizard()
{
    passthrough.setLocalMonitor(false);
}

void MicWizard::test(int device)
{
    name.clear();
    passthrough.captureService().deviceName(device, name);
    passthrough.stopCapture();
    passthrough.startCapture(device);
}

MicWizard::Stage MicWizard::next()
{
    ++position;
    if (current == Stage::Testing) {
        if (position < candidates.size()) {
            index = candidates[position];
            test(index);
        } else {
            toggle.setOn(false);
            current = Stage::Exhausted;
            passthrough.stopCapture();
        }
        return current;
    }
    passthrough.stopCapture();
    // Cleared before the restart so no chunk of the passthrough is played on
    // the speakers.
    passthrough.setLocalMonitor(false);
    passthrough.setMode(passthroughMode(settings));
    if (toggle.isOn())
        passthrough.startCapture(settings.number(storage::keys::InputDeviceNumber));
    current = Stage::Closed;
    return current;
}

void MicWizard::confirm()
{
    if (current != Stage::Testing)
        return;
    settings.setText(storage::keys::InputDeviceName, name);
    settings.setNumber(storage::keys::InputDeviceNumber, index);
    current = Stage::Confirmed;
}

void MicWizard::closedOtherwise()
{
    passthrough.setLocalMonitor(false);
    // A test capture left running would send the microphone into the virtual
    // device while the toggle shows off; only a toggle that is on keeps it.
    if (current != Stage::Closed && !toggle.isOn())
        passthrough.stopCapture();
}

} // namespace tarno::mic
