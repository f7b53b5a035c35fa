#pragma once
// The program's long-lived objects and how the subsystems meet in the main
// window. Created once by main(); everything else gets references from here.

#include "app/VirtualDeviceGuard.h"
#include "mic/MicPassthrough.h"
#include "audio/ClipLoudness.h"
#include "audio/OutputPlayer.h"
#include "audio/PassthroughPlayer.h"
#include "audio/SystemSound.h"
#include "notify/ToastNotifier.h"
#include "platform/AudioLibrary.h"
#include "platform/CaptureService.h"
#include "platform/ProcessTable.h"
#include "platform/qt/DesktopShell.h"
#include "storage/Settings.h"
#include "storage/StorageLayout.h"

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace tarno::cliplist {
class MainWindow;
}

namespace tarno::app {

class TalkKeyHolder;

class Program {
public:
    Program();
    ~Program();

    // Start-up: the guard, the notice, then the self-check, which opens the
    // main window. False when the program is to end at once.
    bool start();

private:
    // Shows the main window and returns once it has been destroyed.
    void runMainWindow();
    // The virtual device's notices; a click on one that offers the install
    // runs it.
    void showDeviceNotice(const std::string& text, bool offersInstall);
    void startReinstall();

    storage::StorageLayout layout;
    storage::Settings settings;
    std::unique_ptr<platform::ProcessTable> processes;
    platform::DesktopShell shell;
    // Outlives the player, which asks it how to play each clip.
    audio::ClipLoudness loudness;

    // Declared in the order they must be built; destroyed backwards, so the
    // microphone stops before the players it feeds go away.
    platform::AudioInstances instances;
    audio::OutputPlayer outputPlayer;
    audio::PassthroughPlayer passthroughPlayer;
    audio::SystemSound systemSound;
    notify::ToastNotifier toasts;
    std::unique_ptr<platform::CaptureService> capture;
    mic::MicPassthrough mic;
    // What the player said of the clip it could not start, for the remote
    // control's answer.
    std::string lastUnplayable;
    // While the main window lives.
    std::unique_ptr<TalkKeyHolder> talkKey;
    VirtualDeviceGuard deviceGuard;
    QTimer installPoll;
};

} // namespace tarno::app
