/*
 * Makes sure that a virtual audio device and two storage folders exist, reporting each step
 * through SelfCheckView. begin() sets the first text; run() does the driver step and goes on to
 * storage only if that passes, and its Outcome tells the caller how to continue. The repeated
 * waits go through pause(), whose false is handed up as Stopped without further steps. The layout
 * and the view are held by reference and must outlive the object.
 */
#include "app/SelfCheck.h"

#include "platform/Folders.h"
#include "platform/VirtualDeviceInstaller.h"

#include <algorithm>

namespace tarno::app {
namespace {

constexpr const char* Checking = "正在自我检查 请稍等....";
constexpr const char* Installing = "正在安装驱动 如提示安装 请允许安装....";
constexpr const char* InstallerWorking = "正在安装驱动 请稍后.....请允许安装.....";
constexpr const char* Installed = "驱动安装成功";
constexpr const char* InstallFailed = "驱动安装失败！请重新打开软件尝试！";
constexpr const char* CannotStart = "驱动程序安装失败！请鼠标右键 管理员身份运行";
constexpr const char* NeverStarted = "驱动程序安装失败！请允许驱动安装！";
constexpr const char* DriverFine = "驱动正常...";
constexpr const char* CheckingStorage = "检查储存文件";
constexpr const char* RootOk = "√ 检查根目录...";
constexpr const char* RootFailed = "× 检查根目录...";
constexpr const char* AudioStoreOk = "√ 检查音频列表...";
constexpr const char* AudioStoreFailed = "× 检查音频列表...";

constexpr const char* ReasonCannotStart = "原因：安装程序无法启动";
constexpr const char* ReasonNeverStarted = "原因：安装程序没有开始工作";
constexpr const char* ReasonNoSoundServer = "原因：没有声音服务器在运行（PulseAudio 或 PipeWire）";
constexpr const char* ReasonPactlMissing = "原因：找不到 pactl（请安装 pulseaudio-utils）";
constexpr const char* ReasonNoDevice = "原因：安装已结束，但虚拟设备没有出现";
constexpr const char* ReasonNeverEnded = "原因：安装程序一直没有结束";
constexpr const char* ReasonInstallerFailed = "原因：安装失败：";

} // namespace

bool isVirtualDeviceName(std::string_view name)
{
    return name.find("Tarno") != std::string_view::npos || name.find("Pellux") != std::string_view::npos;
}

bool hasVirtualDevice(const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(), [](const std::string& n) { return isVirtualDeviceName(n); });
}

// Goes from the most certain evidence to the least: how the installer ended, then the known
// reasons anywhere in its output, then its last line.
std::string installerFailureReason(const std::string& errorOutput, std::optional<int> exitStatus)
{
    // No status means that the checks ran out while the installer was still running.
    if (!exitStatus)
        return ReasonNeverEnded;
    if (*exitStatus == 0)
        return ReasonNoDevice;
    if (errorOutput.find(platform::PactlMissingReason) != std::string::npos)
        return ReasonPactlMissing;
    if (errorOutput.find(platform::NoSoundServerReason) != std::string::npos)
        return ReasonNoSoundServer;
    // Anything else in the installer's own words: its last line.
    std::string text = errorOutput;
    // Trailing newlines must go first, or the last line would be empty: "a\nfailed\n" is cut to
    // "a\nfailed", which leaves "failed".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    text = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    // An installer that wrote nothing is described by its status: a negative one as terminated,
    // any other by its number.
    if (text.empty())
        text = *exitStatus < 0 ? "安装程序被终止" : "安装程序以状态 " + std::to_string(*exitStatus) + " 结束";
    return ReasonInstallerFailed + text;
}

SelfCheck::SelfCheck(const storage::StorageLayout& l, SelfCheckView& v, SelfCheckServices s)
    : layout(l), view(v), services(std::move(s))
{
}

void SelfCheck::begin() { view.setDriverStatus(Checking); }

SelfCheck::Outcome SelfCheck::run()
{
    switch (checkDriver()) {
    case Step::Fail: return Outcome::DriverFailed;
    case Step::Stopped: return Outcome::Stopped;
    case Step::Pass: break;
    }
    view.setDriverStatus(DriverFine);
    view.setDriverStatus(CheckingStorage);
    return checkStorage();
}

// Asks for the names anew on each call, so a device that appears during the installation is
// noticed. A missing service counts as no device.
bool SelfCheck::devicePresent()
{
    return services.outputDeviceNames && hasVirtualDevice(services.outputDeviceNames());
}

bool SelfCheck::pause(int count, int sleepMs)
{
    for (int i = 0; i < count; ++i) {
        if (services.sleep)
            services.sleep(sleepMs);
        // Events come before the question, because the user's closing of the window arrives as one
        // of them; asked the other way round, it would be noticed a round late.
        if (services.processEvents)
            services.processEvents();
        if (services.stopRequested && services.stopRequested())
            return false;
    }
    return true;
}

// Writes to the driver line and returns Step::Fail, so that checkDriver can return the call
// directly.
SelfCheck::Step SelfCheck::fail(const std::string& reason)
{
    view.setDriverStatusColour(StatusRed);
    view.setDriverStatus(InstallFailed);
    view.setFailureReason(reason);
    return Step::Fail;
}

SelfCheck::Step SelfCheck::checkDriver()
{
    // With the device already there, no installer is started.
    if (devicePresent())
        return Step::Pass;

    view.setDriverStatus(Installing);
    std::unique_ptr<platform::BackgroundProcess> installer = services.startInstaller ? services.startInstaller() : nullptr;
    if (!installer) {
        view.showMessage(CannotStart);
        return fail(ReasonCannotStart);
    }
    if (services.sleep)
        services.sleep(10);

    bool started = false;
    for (int look = 0; look < StartLooks; ++look) {
        // Looking before pausing means that an installer which is already running costs no wait.
        if (installer->hasStarted()) {
            started = true;
            break;
        }
        if (!pause(1, StartLookSleepMs))
            return Step::Stopped;
    }
    if (!started) {
        view.showMessage(NeverStarted);
        return fail(ReasonNeverStarted);
    }
    view.setDriverStatus(InstallerWorking);

    // Steps of 1 ms let events through far more often than a single long sleep would.
    if (!pause(SettleSteps, 1))
        return Step::Stopped;

    // Declared outside the loop because the last answer is needed after it: empty for still
    // running, 0 for ended without a device, anything else for a failure.
    std::optional<int> status;
    for (int check = 0; check < FinishChecks; ++check) {
        status = installer->exitStatus();
        // An installer that gave up leaves nothing to wait for: waiting the
        // full 500 s for a device that cannot come only hides the failure.
        if (status && *status != 0)
            break;
        // Both conditions are needed. A device seen while the installer still runs does not count
        // yet, and an exit status of 0 without a device keeps the loop going, as the device may
        // turn up later.
        if (status && devicePresent()) {
            view.setDriverStatusColour(StatusGreen);
            view.setDriverStatus(Installed);
            return Step::Pass;
        }
        if (!pause(1, FinishCheckSleepMs))
            return Step::Stopped;
    }
    return fail(installerFailureReason(installer->errorOutput(), status));
}

SelfCheck::Outcome SelfCheck::checkStorage()
{
    // Hides the member fail() on purpose of scope: that one writes to the driver line and returns
    // a Step, while this one needs the storage line and an Outcome.
    auto fail = [&](const char* text, const std::string& folder) {
        view.setStorageStatusColour(StatusRed);
        view.setStorageStatus(text + folder);
        return Outcome::StorageFailed;
    };

    const std::string root = layout.checkFolder();
    // Folders are created only when missing, and a failure here ends the check before the second
    // folder is looked at.
    if (platform::isFolder(root))
        view.setStorageStatus(RootOk + root);
    else if (!platform::createFolders(root))
        return fail(RootFailed, root);

    // Keeps the result for the first folder on screen for a moment and still lets the user close
    // the window.
    if (!pause(StoragePauseSteps, StoragePauseSleepMs))
        return Outcome::Stopped;

    const std::string audioStore = layout.audioStoreFolder();
    if (platform::isFolder(audioStore))
        view.setStorageStatus(AudioStoreOk + audioStore);
    else if (!platform::createFolders(audioStore))
        return fail(AudioStoreFailed, audioStore);
    return Outcome::OpenMainWindow;
}

} // namespace tarno::app
