#pragma once
// Keeps an eye on the virtual device while Tarno runs: when the sound server
// comes back (a restart) without it, the user is told, and the self-check's
// install can be run again from there without restarting Tarno.
//
// UI thread only; the window side hands the server's news over to it and
// calls poll() now and then while an installation runs.

#include "platform/BackgroundProcess.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarno::app {

class VirtualDeviceGuard {
public:
    // How often poll() is wanted while an installer runs, and how long it
    // may take before it is given up (as the self-check waits).
    static constexpr int PollMs = 500;
    static constexpr int MaxPolls = 1000;

    struct Services {
        // Names of the output devices (the audio engine's list 1..n).
        std::function<std::vector<std::string>()> outputDeviceNames;
        // Starts the installer of the virtual device; nullptr when it could
        // not be started at all.
        std::function<std::unique_ptr<platform::BackgroundProcess>()> startInstaller;
        // A notice; `offersInstall`: a click on it is to call reinstall().
        std::function<void(const std::string& text, bool offersInstall)> tell;
    };

    explicit VirtualDeviceGuard(Services services) : services(std::move(services)) {}

    // The sound server is back: tells the user when the device is missing.
    void serverBack();
    // Runs the installer, unless one runs already. True when one runs now.
    bool reinstall();
    // While an installer runs: false once it has ended (the user has been
    // told how), true while it is to be asked again.
    bool poll();
    bool installing() const { return installer != nullptr; }

private:
    bool devicePresent();
    void finish(bool ok);

    Services services;
    std::unique_ptr<platform::BackgroundProcess> installer;
    int polls = 0;
};

// The texts the user sees.
inline constexpr const char* DeviceMissingText =
    "声音服务已重新启动，但虚拟声卡（Tarno-专用通道）不见了：语音频道里听不到片段。点击这里重新安装。";
inline constexpr const char* DeviceReinstalledText = "虚拟声卡已重新安装，片段又会播放到语音频道里。";
inline constexpr const char* DeviceReinstallFailedText = "虚拟声卡重新安装失败。";
inline constexpr const char* DeviceInstallerMissingText = "无法启动虚拟声卡的安装程序。";

} // namespace tarno::app
