// The toggle, the wizard and the "警告" box as the user meets them, on a
// private sound server: which device is captured at the end of each flow,
// and whether the user's tone comes out of the speakers (the wizard
// listening) or the virtual device (the passthrough).

#include "MicLab.h"
#include "mic/MicController.h"
#include "mic/MicWizardWindow.h"
#include "notify/Toasts.h"
#include "storage/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>

using namespace tarno;

namespace {

constexpr double Voice = 440;
const char* const Success = "恭喜您 设置完成 开启音频同步即可语音包 语音讲话同时使用！";
const char* const NoMoreDevices = "抱歉 已经没有设备可以测试了 请检查声音播放是否正常 麦克风是否插入";

// Next presses the wizard's second button, which moves on to another device while testing but
// closes the window once a result is shown. CloseBox closes the window directly, whatever stage it
// is at.
enum class Act { ClickToggle, OpenWizard, Next, Confirm, CloseBox };
enum class Heard { Nowhere, Speakers, VirtualDevice };

// Closes every message box that comes up and remembers the last one.
class BoxCatcher : public QObject {
public:
    BoxCatcher()
    {
        // A message box run modally keeps the click that raised it waiting in a nested event loop.
        // The timer still fires inside that loop, so the box gets closed and the test can go on.
        connect(&timer, &QTimer::timeout, this, [this] {
            for (auto* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // done() hides the box, and the visibility test keeps a hidden one that still
                // exists from being counted again at the next tick.
                if (box && box->isVisible()) {
                    title = box->windowTitle();
                    text = box->text();
                    icon = box->icon();
                    ++seen;
                    box->done(QMessageBox::Ok);
                }
            }
        });
        timer.start(20);
    }
    QTimer timer;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int seen = 0;
};

// The bodies of the toasts shown.
class ToastLog : public notify::Toasts {
public:
    int ShowToast(const std::string&, const std::string& body, const std::string&, int, const std::string&, int, int,
                  int, int, int) override
    {
        bodies.push_back(body);
        return 1;
    }
    void CloseToast() override {}
    std::vector<std::string> bodies;
};

// A table row's name as a test's name: letters and digits, the rest '_'.
template <class Row> std::string caseName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = info.param.name;
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class MicDesk : public ::testing::Test {
protected:
    test::MicLab lab;
    test::TempDir dir;
    storage::Settings settings{dir.file("Duro.ini")};
    std::vector<std::string> sinks; // the sink each capture device hears
    std::unique_ptr<platform::CaptureService> service;
    std::unique_ptr<test::RealOutputs> outputs;
    std::unique_ptr<mic::MicPassthrough> mic;
    std::unique_ptr<QWidget> mainWindow;
    mic::MicController* controller = nullptr;
    BoxCatcher boxes;
    ToastLog toasts;

    // Capture devices in this order; one named "Tarno…" is the virtual
    // microphone and must come first.
    void setUpDesk(const std::vector<std::string>& devices)
    {
        ASSERT_TRUE(lab.ok());
        bool virtualMic = !devices.empty() && devices[0].rfind("Tarno", 0) == 0;
        ASSERT_TRUE(lab.addVirtualDevice(virtualMic ? devices[0] : ""));
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (i == 0 && virtualMic) {
                sinks.push_back(test::VirtualSink);
                continue;
            }
            sinks.push_back("dev" + std::to_string(i));
            ASSERT_TRUE(lab.addMicrophone(sinks.back(), devices[i]));
        }
        service = platform::createCaptureService();
        ASSERT_EQ(service->deviceCount(), int(devices.size()));
        outputs = std::make_unique<test::RealOutputs>();
        ASSERT_GT(outputs->passthrough.device(), 0) << "the passthrough player did not find the virtual device";
        mic = std::make_unique<mic::MicPassthrough>(*service, outputs->micOutputs());
        mainWindow = std::make_unique<QWidget>();
        controller = new mic::MicController(mainWindow.get(), *mic, settings);
        controller->setToasts(&toasts);
        mainWindow->show();
    }

    void TearDown() override
    {
        // Users go before what they use: the window, then the passthrough, then its players. The
        // service is declared before mic and goes with the fixture's members. Resetting a window
        // that a test has already reset does nothing.
        mainWindow.reset();
        mic.reset();
        outputs.reset();
    }

    QAbstractButton* toggle() { return controller->toggleButton(); }
    mic::MicWizardWindow* wizard()
    {
        // processEvents leaves deferred deletes waiting when called outside an event loop, so a
        // wizard closed through deleteLater would still be found. Delivering them here makes a
        // null result mean that the window has gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return controller->wizard();
    }
    // Needs an open wizard, since the result of wizard() is used unchecked. The names are Qt
    // object names in UTF-8, and a wrong name or type gives null.
    template <class T> T* control(const char* name) { return wizard()->findChild<T*>(QString::fromUtf8(name)); }

    void act(Act a)
    {
        switch (a) {
        case Act::ClickToggle: toggle()->click(); break;
        case Act::OpenWizard: controller->openWizard(); break;
        case Act::Next: control<QPushButton>("按钮2")->click(); break;
        case Act::Confirm: control<QPushButton>("按钮1")->click(); break;
        case Act::CloseBox: wizard()->close(); break;
        }
        QCoreApplication::processEvents();
    }

    // The user speaks into `device` (-1: into every microphone); where does
    // it come out?
    void expectHeard(int device, Heard where)
    {
        test::MonitorRecording atVirtual(test::VirtualSink, 3200);
        test::MonitorRecording atSpeakers(test::Speakers, 2800);
        // The virtual sink is left out even for device -1: a tone played straight into it would
        // show up at its monitor and look like a working passthrough.
        for (std::size_t i = 0; i < sinks.size(); ++i)
            if ((device < 0 || int(i) == device) && sinks[i] != test::VirtualSink)
                lab.say(sinks[i], Voice, 1600);
        double virt = test::toneLevel(atVirtual.samples(), Voice);
        double spk = test::toneLevel(atSpeakers.samples(), Voice);
        lab.waitForSpeech();
        // Both outputs are judged whatever is expected; Nowhere takes the else branch twice and so
        // demands silence at both.
        if (where == Heard::VirtualDevice)
            EXPECT_GT(virt, test::HeardLevel);
        else
            EXPECT_LT(virt, test::SilentLevel);
        if (where == Heard::Speakers)
            EXPECT_GT(spk, test::HeardLevel);
        else
            EXPECT_LT(spk, test::SilentLevel);
    }
};

struct Flow {
    const char* name;
    std::vector<std::string> devices;
    const char* storedName; // nullptr: nothing stored
    int storedNumber;
    std::vector<Act> acts;
    // afterwards
    bool wizardOpen;
    bool toggleOn;
    // A device number as in devices, and also the one expectHeard speaks into; -1 makes it speak
    // into every real microphone, and nothing may come out.
    int capturing; // -1: no capture
    Heard heard;
    const char* savedName;
    const char* savedNumber;
    const char* shownDevice; // in the open wizard
    const char* result;      // in the open wizard; nullptr: hidden
};

const std::vector<std::string> Three{"Line In (test)", "Microphone (test)", "Headset (test)"};
const std::vector<std::string> NothingPasses{"Tarno 虚拟麦克风 (test)", "MIDI In (test)", "立体声混音 (test)"};
const std::vector<std::string> Two{"Microphone (test)", "Headset (test)"};
using A = Act;

// In the row where closing starts the passthrough, ClickToggle opens the wizard at device 1,
// Confirm stores MIDI In (test) with number 1, and Next then presses the button that now closes.
// The toggle is still on, so device 1 goes on into the virtual device.
const Flow Flows[] = {
    {"first device plays back on the speakers", Three, nullptr, 0, {A::OpenWizard},
     true, false, 0, Heard::Speakers, "", "", "Line In (test)", nullptr},
    {"confirming device 1 stores it", Three, nullptr, 0, {A::OpenWizard, A::Next, A::Confirm},
     true, false, 1, Heard::Speakers, "Microphone (test)", "1", "Microphone (test)", Success},
    {"closing with the toggle off stops", Three, nullptr, 0, {A::OpenWizard, A::Next, A::Confirm, A::Next},
     false, false, -1, Heard::Nowhere, "Microphone (test)", "1", nullptr, nullptr},
    // Our own virtual microphone (device 0 here) is never offered: the
    // wizard starts at the MIDI input, device 1.
    {"nothing passes: the toggle opens the wizard", NothingPasses, nullptr, 0, {A::ClickToggle},
     true, true, 1, Heard::Speakers, "", "", "MIDI In (test)", nullptr},
    {"stereo mixes are offered", NothingPasses, nullptr, 0, {A::ClickToggle, A::Next},
     true, true, 2, Heard::Speakers, "", "", "立体声混音 (test)", nullptr},
    {"from the toggle: closing starts the passthrough", NothingPasses, nullptr, 0,
     {A::ClickToggle, A::Confirm, A::Next},
     false, true, 1, Heard::VirtualDevice, "MIDI In (test)", "1", nullptr, nullptr},
    {"none confirmed: toggle off, capture stopped", {"Tarno 虚拟麦克风 (test)", "MIDI In (test)"}, nullptr, 0,
     {A::ClickToggle, A::Next},
     true, false, -1, Heard::Nowhere, "", "", "MIDI In (test)", NoMoreDevices},
    {"none confirmed, then closed", {"Tarno 虚拟麦克风 (test)", "MIDI In (test)"}, nullptr, 0,
     {A::ClickToggle, A::Next, A::Next},
     false, false, -1, Heard::Nowhere, "", "", nullptr, nullptr},
    {"only our own microphone: nothing to listen to", {"Tarno 虚拟麦克风 (test)"}, nullptr, 0, {A::ClickToggle},
     true, true, -1, Heard::Nowhere, "", "", "", nullptr},
    {"no device at all", {}, nullptr, 0, {A::OpenWizard, A::Next},
     true, false, -1, Heard::Nowhere, "", "", "", NoMoreDevices},
    {"opened while the passthrough runs", Two, "Headset (test)", 1, {A::ClickToggle, A::OpenWizard},
     true, true, 0, Heard::Speakers, "Headset (test)", "1", "Microphone (test)", nullptr},
    {"close box, toggle off: the test capture stops", Two, nullptr, 0, {A::OpenWizard, A::Next, A::CloseBox},
     false, false, -1, Heard::Nowhere, "", "", nullptr, nullptr},
    {"close box, toggle on: the test capture feeds the passthrough", Two, "Headset (test)", 1,
     {A::ClickToggle, A::OpenWizard, A::Next, A::CloseBox},
     false, true, 1, Heard::VirtualDevice, "Headset (test)", "1", nullptr, nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Flow's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Flow& f, std::ostream* os)
{
    *os << f.name;
}

class MicWizardFlow : public MicDesk, public ::testing::WithParamInterface<Flow> {};

TEST_P(MicWizardFlow, EndsWithTheRightCaptureSettingsAndTexts)
{
    const Flow& f = GetParam();
    setUpDesk(f.devices);
    if (f.storedName) {
        settings.setText(storage::keys::InputDeviceName, f.storedName);
        settings.setNumber(storage::keys::InputDeviceNumber, f.storedNumber);
    }
    for (Act a : f.acts)
        act(a);

    EXPECT_EQ(boxes.seen, 0) << boxes.text.toStdString();
    // Fatal, because control() below uses the wizard unchecked.
    ASSERT_EQ(wizard() != nullptr, f.wizardOpen);
    EXPECT_EQ(toggle()->isChecked(), f.toggleOn);
    // Local monitoring goes with the open window, not with a running capture: with no device at
    // all it is on although nothing is captured.
    EXPECT_EQ(mic->localMonitor(), f.wizardOpen);
    EXPECT_EQ(service->isOpen(), f.capturing >= 0);
    EXPECT_EQ(settings.text(storage::keys::InputDeviceName), f.savedName);
    EXPECT_EQ(settings.text(storage::keys::InputDeviceNumber), f.savedNumber);
    if (f.wizardOpen) {
        EXPECT_EQ(control<QLabel>("标签设备名")->text().toStdString(), f.shownDevice);
        // A result replaces the confirm button, and the second button changes from 未听到声音 to 关 闭.
        // That is why the same act Next also ends some flows.
        EXPECT_EQ(control<QFrame>("外形框2")->isVisible(), f.result != nullptr);
        EXPECT_EQ(control<QPushButton>("按钮1")->isVisible(), f.result == nullptr);
        EXPECT_EQ(control<QPushButton>("按钮2")->text(), f.result ? QStringLiteral("关 闭") : QStringLiteral("未听到声音"));
        if (f.result) {
            EXPECT_EQ(control<QLabel>("标签2")->text().toStdString(), f.result);
        }
    }
    expectHeard(f.capturing, f.heard);
}

INSTANTIATE_TEST_SUITE_P(Flows, MicWizardFlow, ::testing::ValuesIn(Flows), caseName<Flow>);

TEST_F(MicDesk, WizardOpensWithItsTextsAndNoTitle)
{
    setUpDesk(Two);
    controller->openWizard();
    ASSERT_TRUE(wizard());
    EXPECT_TRUE(wizard()->windowTitle().isEmpty());
    EXPECT_TRUE(wizard()->isModal());
    EXPECT_EQ(control<QLabel>("标签3")->text(), QStringLiteral("对着麦克风讲话,请注意聆听回放声音"));
    EXPECT_EQ(control<QLabel>("标签1")->text(), QStringLiteral("已切换到设备："));
    EXPECT_EQ(control<QPushButton>("按钮1")->text(), QStringLiteral("我已听到声音"));
    EXPECT_TRUE(control<QLabel>("图片框1")->pixmap().toImage().pixelColor(48, 48).alpha() > 0);
    EXPECT_TRUE(control<QFrame>("外形框1")->isAncestorOf(control<QLabel>("标签设备名")));
    EXPECT_EQ(toggle()->objectName(), QStringLiteral("图形按钮回放"));
}

// Two devices have the numbers 0 and 1, so the stored 5 makes opening fail with CaptureBadDevice.
// The user gets exactly one warning and a toggle that stays on without a capture; the wizard does
// not step in.
TEST_F(MicDesk, StoredNumberPastTheLastDeviceWarnsAndKeepsTheToggleOn)
{
    setUpDesk(Two);
    settings.setText(storage::keys::InputDeviceName, "Headset (test)");
    settings.setNumber(storage::keys::InputDeviceNumber, 5);
    act(Act::ClickToggle);
    EXPECT_EQ(boxes.seen, 1);
    EXPECT_EQ(boxes.title, QStringLiteral("警告"));
    EXPECT_EQ(boxes.icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.text.toStdString(), service->errorText(platform::CaptureBadDevice));
    EXPECT_TRUE(toggle()->isChecked());
    EXPECT_FALSE(service->isOpen());
    EXPECT_FALSE(wizard());
    act(Act::ClickToggle); // the next click turns it off, harmlessly
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_EQ(boxes.seen, 1);
}

TEST_F(MicDesk, MainWindowGoingAwayStopsThePassthrough)
{
    setUpDesk(Two);
    act(Act::ClickToggle);
    ASSERT_TRUE(service->isOpen());
    mainWindow.reset();
    EXPECT_FALSE(service->isOpen());
    EXPECT_EQ(mic->captureState(), 0);
    expectHeard(0, Heard::Nowhere);
}

// Unplugged while the wizard listens to it, a microphone gives way to the
// next device, as if the user had heard nothing on it; the devices after it
// have moved up a number meanwhile. The passthrough's toggle is not touched.
TEST_F(MicDesk, AMicrophoneUnpluggedWhileTheWizardTestsItGivesWayToTheNext)
{
    setUpDesk(Three);
    act(Act::OpenWizard);
    act(Act::Next);
    ASSERT_EQ(control<QLabel>("标签设备名")->text().toStdString(), "Microphone (test)");
    ASSERT_TRUE(lab.unloadModuleWith("source_name=" + sinks[1] + "_in"));
    for (int i = 0; i < 300 && control<QLabel>("标签设备名")->text() == QStringLiteral("Microphone (test)"); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(control<QLabel>("标签设备名")->text().toStdString(), "Headset (test)");
    EXPECT_EQ(wizard()->rules().stage(), mic::MicWizard::Stage::Testing);
    EXPECT_EQ(wizard()->rules().deviceIndex(), 1);
    EXPECT_FALSE(toggle()->isChecked());
    ASSERT_EQ(toasts.bodies.size(), 1u);
    EXPECT_NE(toasts.bodies[0].find("已换到下一个设备"), std::string::npos) << toasts.bodies[0];
    expectHeard(2, Heard::Speakers);
    // The last one unplugged too: nothing is left to test.
    ASSERT_TRUE(lab.unloadModuleWith("source_name=" + sinks[2] + "_in"));
    for (int i = 0; i < 300 && wizard()->rules().stage() == mic::MicWizard::Stage::Testing; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(wizard()->rules().stage(), mic::MicWizard::Stage::Exhausted);
    EXPECT_EQ(control<QLabel>("标签2")->text().toStdString(), NoMoreDevices);
    EXPECT_FALSE(service->isOpen());
}

// Voice-chat programs listen to our virtual microphone, so users make it
// the default source; the server's own fallback for a capture whose device
// went away would then be that microphone, and the passthrough would play
// the virtual device into itself, an echo for ever. Likewise a stored
// number that now names the virtual microphone. And the passthrough's own
// playback must never fall back to the speakers when the virtual device
// goes. A sound server that restarts under the passthrough takes the
// microphone's stream with it: that too turns the passthrough off and says
// so, rather than leaving the toggle on over nothing.
enum class Unplug { Nothing, Microphone, VirtualDevice, Server };
struct NowhereSafe {
    const char* name;
    int storedNumber;
    Unplug unplug;
    const char* toastSays; // what went away, in the notice's words
};
const NowhereSafe NowhereSafeCases[] = {
    {"the microphone unplugged", 1, Unplug::Microphone, "麦克风已断开"},
    {"the stored number is our own microphone", 0, Unplug::Nothing, "虚拟麦克风"},
    {"the virtual device unplugged", 1, Unplug::VirtualDevice, "虚拟声卡已断开"},
    {"the sound server restarted", 1, Unplug::Server, "声音服务"},
};

void PrintTo(const NowhereSafe& c, std::ostream* os)
{
    *os << c.name;
}

class MicNowhereSafe : public MicDesk, public ::testing::WithParamInterface<NowhereSafe> {};

TEST_P(MicNowhereSafe, ThePassthroughStopsTurnsTheToggleOffAndSaysWhy)
{
    const NowhereSafe& c = GetParam();
    setUpDesk({"Tarno Virtual Microphone (test)", "Microphone (test)", "Headset (test)"});
    ASSERT_EQ(lab.pulse().pactl({"set-default-source", std::string(test::VirtualSink) + "_mic"}).exitCode, 0);
    settings.setText(storage::keys::InputDeviceName, "Microphone (test)");
    settings.setNumber(storage::keys::InputDeviceNumber, c.storedNumber);
    act(Act::ClickToggle);
    if (c.unplug == Unplug::Microphone) {
        ASSERT_TRUE(lab.unloadModuleWith("source_name=" + sinks[1] + "_in"));
    }
    if (c.unplug == Unplug::VirtualDevice) {
        ASSERT_TRUE(lab.unloadModuleWith(std::string("sink_name=") + test::VirtualSink));
    }
    if (c.unplug == Unplug::Server) {
        ASSERT_TRUE(lab.pulse().restart());
    }
    if (c.unplug == Unplug::VirtualDevice) {
        // The user goes on speaking: nothing of it on the speakers.
        test::MonitorRecording atSpeakers(test::Speakers, 2500);
        lab.say(sinks[1], Voice, 1500);
        EXPECT_LT(test::toneLevel(atSpeakers.samples(), Voice), test::SilentLevel);
    }
    for (int i = 0; i < 300 && toggle()->isChecked(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_FALSE(service->isOpen());
    ASSERT_EQ(toasts.bodies.size(), 1u);
    EXPECT_NE(toasts.bodies[0].find(c.toastSays), std::string::npos) << toasts.bodies[0];
    EXPECT_EQ(boxes.seen, 0) << boxes.text.toStdString();
    if (c.unplug == Unplug::Server)
        return; // nothing of the test's devices came back
    if (c.unplug != Unplug::VirtualDevice) {
        // A clip said once into the virtual device stays once: no echo
        // after it has passed.
        test::MonitorRecording atVirtual(test::VirtualSink, 3000);
        lab.say(test::VirtualSink, Voice, 300);
        const auto& all = atVirtual.samples();
        const std::size_t from = std::min(all.size(), std::size_t(44100) * 3 / 2);
        EXPECT_LT(test::toneLevel({all.begin() + std::ptrdiff_t(from), all.end()}, Voice), test::SilentLevel);
    }
    lab.waitForSpeech();
}

INSTANTIATE_TEST_SUITE_P(Cases, MicNowhereSafe, ::testing::ValuesIn(NowhereSafeCases), caseName<NowhereSafe>);

} // namespace
