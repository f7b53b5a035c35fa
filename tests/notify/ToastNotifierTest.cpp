// The toast on the session's 1920x1080 display: where it rests, what it shows,
// and how the countdown, clicks, hovering and a replacing toast close it.
// Clicks are real pointer clicks (XTEST), so they land on whatever widget the
// pointer is over.

#include "notify/ToastNotifier.h"
#include "notify/ToastTimings.h"
#include "notify/ToastWindow.h"
#include "platform/Shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace tarno::notify {
namespace {

constexpr int Timeout = 10000;
// On the 1920x1080 session screen without a panel: 1920 - 343 - 5, 1080 - 142 - 20.
const QRect RestingPlace(1572, 918, 343, 142);
// 150 pixels right of and 70 below the resting corner: on the body, clear of the arrow and the
// details button, and still inside after the shift of 3 to the left.
const QPoint OverToast(1722, 988);
const QPoint LeftOfToast(1400, 988);
const QPoint Away(100, 100);

class RecordingShell : public platform::Shell {
public:
    void open(const std::string& target) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

void movePointer(QPoint p)
{
    QCursor::setPos(p);
    EXPECT_TRUE(QTest::qWaitFor([p] { return QCursor::pos() == p; }, Timeout));
}

// A real button press and release at the pointer, through the X server.
void clickPointer()
{
    // execute() waits for xdotool to end but does not run this program's event loop. The click is
    // handled only once the caller waits with qWaitFor or qWait.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
}

// Finds windows by object name among all top-level widgets, so a toast the notifier no longer
// knows is counted too; hidden ones awaiting deletion are not.
QList<QWidget*> visibleToasts()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ToastWindow") && w->isVisible())
            found.append(w);
    return found;
}

class ToastTest : public ::testing::Test {
protected:
    // A pointer left over the toast's place by an earlier test would hover the next toast from the
    // start.
    void SetUp() override { movePointer(Away); }

    void TearDown() override
    {
        // The pointer has to leave first: CloseToast does not return while it rests on a toast
        // with holdWhileHovered. Deferred deletes are delivered after the notifier has gone, and
        // then no toast may be left on screen.
        movePointer(Away);
        notifier->CloseToast();
        notifier.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(visibleToasts().isEmpty());
    }

    // Passes the fields in ShowToast's parameter order. The result is 1 for a toast that was shown
    // and 0 for one refused because a close is running.
    int show(const ToastContent& c)
    {
        return notifier->ShowToast(c.title, c.body, c.source, c.seconds, c.detailTarget, c.reserved, c.iconKind,
                                   c.closeOnClick, c.holdWhileHovered, c.translucent);
    }

    // Shows a toast and waits until it has come to rest.
    QPointer<ToastWindow> showResting(const ToastContent& c)
    {
        EXPECT_EQ(show(c), 1);
        QPointer<ToastWindow> toast = notifier->toastWindow();
        // restLeft() stays 0 during the slide in and gets the resting x at its end. The QPointer
        // turns null if the window is deleted meanwhile, and then the wait fails instead of
        // reading a dead object.
        EXPECT_TRUE(QTest::qWaitFor([&] { return toast && notifier->toastState().restLeft() != 0; }, Timeout));
        return toast;
    }

    void hover(ToastWindow* toast)
    {
        movePointer(OverToast);
        // The arrow appearing shows that the notifier has noticed the pointer; only then does a
        // click or a check of the shift make sense.
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrow(toast)->isVisible(); }, Timeout));
    }

    // A closed toast may be hidden but not yet deleted, or deleted already; both count, and the
    // null test comes first.
    static bool gone(const QPointer<ToastWindow>& toast) { return !toast || !toast->isVisible(); }

    template <typename T = QWidget> static T* control(ToastWindow* toast, const char* name)
    {
        T* child = toast->findChild<T*>(QString::fromUtf8(name));
        // ASSERT_NE cannot be used in a function that returns a value, so a missing child is
        // reported by name and null is returned.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QWidget* arrow(ToastWindow* toast) { return control(toast, "图形按钮1"); }

    // A toast that stays until it is closed, shows the warning and closes on a click.
    static ToastContent notice()
    {
        // Fields not set here keep ToastContent's defaults: the tests rely on no countdown and no
        // hold.
        ToastContent c;
        c.title = "Tarno";
        c.body = "该热键已被占用";
        c.source = "Tarno";
        c.iconKind = 3;
        c.closeOnClick = 1;
        return c;
    }

    RecordingShell shell;
    std::vector<std::string> chimes;
    // Declared after shell and chimes, which it uses, so it is built after them. The chime
    // callback only stores the WAV data; nothing is played.
    std::unique_ptr<ToastNotifier> notifier =
        std::make_unique<ToastNotifier>(shell, [this](const std::string& wav) { chimes.push_back(wav); });
};

// Reads size bytes, at most 4, stored lowest byte first, by starting at the highest. The frame
// rate is stored as 22 56 00 00 in hexadecimal and gives 0x5622, which is 22050. The cast keeps
// bytes from 0x80 up from being sign-extended.
std::uint32_t le(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

TEST_F(ToastTest, RestsAboveTheTaskbarWithItsControlsAndChime)
{
    ToastContent c = notice();
    c.body = "<b>x</b>";
    c.source = "Tarno https://tarno.example.org";
    QPointer<ToastWindow> toast = showResting(c);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->geometry(), RestingPlace);
    EXPECT_EQ(notifier->toastState().restLeft(), RestingPlace.left());

    struct Place {
        const char* name;
        QRect rect;
    };
    // Places are relative to the toast window. The first two are 344 by 144 and so reach past the
    // window of 343 by 142.
    for (const Place& p : {Place{"外形框1", {0, 0, 344, 144}}, Place{"透明标签1", {0, 0, 344, 144}},
                           Place{"标签标题", {66, 7, 273, 25}}, Place{"标签内容", {66, 37, 272, 67}},
                           Place{"标签来源", {70, 110, 272, 23}}, Place{"图片框1", {10, 43, 45, 40}},
                           Place{"超级按钮1", {270, 117, 64, 18}}, Place{"图形按钮1", {320, 8, 16, 16}}})
        EXPECT_EQ(control(toast, p.name)->geometry(), p.rect) << p.name;

    struct Text {
        const char* name;
        std::string text;
    };
    for (const Text& t : {Text{"标签标题", c.title}, Text{"标签内容", c.body}, Text{"标签来源", c.source}}) {
        auto* label = control<QLabel>(toast, t.name);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << t.name;
        EXPECT_EQ(label->text().toStdString(), t.text) << t.name;
    }
    EXPECT_EQ(control<QAbstractButton>(toast, "超级按钮1")->text(), QStringLiteral("详情"));
    EXPECT_FALSE(control(toast, "超级按钮1")->isVisible()) << "no detailTarget";
    EXPECT_FALSE(arrow(toast)->isVisible()) << "not hovered";

    // The screen itself: the toast's dark grey fills exactly the computed place.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(QStringLiteral("toast-resting.png"));
    const QRgb grey = qRgb(62, 62, 62);
    const QRect r = RestingPlace;
    // QRect's right() and bottom() are the last column and row inside, here 1914 and 1059, so one
    // more is the first pixel outside.
    for (QPoint inside : {QPoint(r.left() + 30, r.top() + 120), QPoint(r.right(), r.bottom()), QPoint(r.right(), r.top() + 50)})
        EXPECT_EQ(screen.pixel(inside), grey) << inside.x() << "," << inside.y();
    for (QPoint outside : {QPoint(r.left() - 1, r.top() + 120), QPoint(r.right() + 1, r.top() + 120),
                           QPoint(r.left() + 30, r.top() - 1), QPoint(r.left() + 30, r.bottom() + 1)})
        EXPECT_NE(screen.pixel(outside), grey) << outside.x() << "," << outside.y();

    // The chime started once, as a 2.2 s 16-bit stereo 22050 Hz PCM WAV.
    ASSERT_EQ(chimes.size(), 1u);
    const std::string& wav = chimes.front();
    ASSERT_EQ(wav.size(), 193940u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    EXPECT_EQ(le(wav, 20, 2), 1u);     // PCM
    EXPECT_EQ(le(wav, 22, 2), 2u);     // channels
    EXPECT_EQ(le(wav, 24, 4), 22050u); // frames per second
    EXPECT_EQ(le(wav, 34, 2), 16u);    // bits
}

TEST_F(ToastTest, SecondsZeroOrLessStayUntilTheArrowIsClicked)
{
    for (int seconds : {0, -1}) {
        ToastContent c = notice();
        c.seconds = seconds;
        QPointer<ToastWindow> toast = showResting(c);
        // No countdown may end the toast; a value of 0 or -1 taken as already expired would have
        // closed it by now.
        QTest::qWait(2500);
        ASSERT_TRUE(toast && toast->isVisible()) << seconds;

        hover(toast);
        // hover() leaves the pointer at OverToast, so the click lands on the body and the
        // closeOnClick set by notice() closes the toast.
        clickPointer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(toast); }, Timeout)) << seconds;
        movePointer(Away);
    }
}

TEST_F(ToastTest, CountdownClosesTheToastAfterItsSeconds)
{
    ToastContent c = notice();
    c.seconds = 1;
    QPointer<ToastWindow> toast = showResting(c);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone(toast); }, Timeout));
    EXPECT_EQ(notifier->toastWindow(), nullptr);
}

TEST_F(ToastTest, ANewToastClosesTheOldOneFirstSoOnlyOneIsEverVisible)
{
    QPointer<ToastWindow> old = showResting(notice());
    int mostVisible = 0;
    int oldRightmost = 0;
    QTimer watch;
    watch.setInterval(1);
    // ShowToast runs the old toast's slide out before it returns. The timer fires in that time and
    // samples what is on screen, which a check after the call could not see.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mostVisible = std::max<int>(mostVisible, visibleToasts().size());
        if (old && old->isVisible())
            oldRightmost = std::max(oldRightmost, old->x());
    });
    watch.start();

    ToastContent next = notice();
    next.body = "第二条";
    EXPECT_EQ(show(next), 1);
    EXPECT_TRUE(gone(old)) << "ShowToast returns after the old toast is gone";
    ToastWindow* current = notifier->toastWindow();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, old.data());
    EXPECT_EQ(control<QLabel>(current, "标签内容")->text(), QStringLiteral("第二条"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return current->geometry() == RestingPlace; }, Timeout));
    watch.stop();
    EXPECT_EQ(mostVisible, 1);
    // 17 steps of 20 pixels to the right, the last one still on screen.
    EXPECT_EQ(oldRightmost, RestingPlace.left() + 340);
    EXPECT_EQ(visibleToasts().size(), 1);
    EXPECT_EQ(chimes.size(), 2u);
}

TEST_F(ToastTest, AClosedToastsTimersNeverTouchTheNextToast)
{
    // Closed while still sliding in, with a countdown that would end in a second.
    ToastContent first = notice();
    first.seconds = 1;
    ASSERT_EQ(show(first), 1);
    QPointer<ToastWindow> early = notifier->toastWindow();
    notifier->CloseToast();
    EXPECT_TRUE(gone(early));

    QPointer<ToastWindow> next = showResting(notice()); // seconds 0: stays
    // Longer than the first toast's countdown of one second, so a timer left running would have
    // shown itself by now.
    QTest::qWait(2500);
    ASSERT_TRUE(next && next->isVisible());
    EXPECT_EQ(next->geometry(), RestingPlace);
}

TEST_F(ToastTest, AShowToastWhileACloseRunsShowsNothingAndLeavesThatCloseAlone)
{
    ToastContent held = notice();
    held.holdWhileHovered = 1;
    QPointer<ToastWindow> toast = showResting(held);
    hover(toast);

    int refused = -1;
    bool stillHeld = false;
    // CloseToast below blocks while the pointer is on the toast but keeps handling events, so
    // everything that happens during the wait is set up beforehand. At 300 ms another show is
    // refused, at 800 ms the old toast must still be held, and moving the pointer away then lets
    // CloseToast return.
    QTimer::singleShot(300, [&] {
        // Has no hold of its own: had the refused call replaced the settings, the closing toast
        // would let go.
        ToastContent other = notice(); // holdWhileHovered 0
        refused = show(other);
        QTimer::singleShot(500, [&] {
            stillHeld = toast && toast->isVisible() && visibleToasts().size() == 1;
            QCursor::setPos(Away);
        });
    });
    notifier->CloseToast(); // waits here while the pointer is on the toast

    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(stillHeld) << "the refused call must not change the closing toast's hold";
    EXPECT_TRUE(gone(toast));
    EXPECT_EQ(notifier->toastWindow(), nullptr);
    EXPECT_TRUE(visibleToasts().isEmpty());
    EXPECT_EQ(chimes.size(), 1u);
}

enum class Trigger { Countdown, BodyClick, ArrowClick, NewToast };

void PrintTo(Trigger t, std::ostream* out)
{
    // Indexed by the enum's value, so the order has to follow Trigger.
    static const char* const names[] = {"Countdown", "BodyClick", "ArrowClick", "NewToast"};
    *out << names[static_cast<int>(t)];
}

std::string triggerName(const ::testing::TestParamInfo<Trigger>& info)
{
    std::ostringstream name;
    PrintTo(info.param, &name);
    return name.str();
}

class HoldWhileHoveredTest : public ToastTest, public ::testing::WithParamInterface<Trigger> {};

TEST_P(HoldWhileHoveredTest, CloseWaitsUntilThePointerLeaves)
{
    const Trigger trigger = GetParam();
    ToastContent c = notice();
    c.holdWhileHovered = 1;
    c.seconds = trigger == Trigger::Countdown ? 2 : 0;
    QPointer<ToastWindow> toast = showResting(c);
    // The arrow spans x 320 to 335 in the toast. Once the hover shift has moved it 3 to the left,
    // the point at 328 is still on it.
    const QPoint target = trigger == Trigger::ArrowClick ? QPoint(RestingPlace.left() + 328, RestingPlace.top() + 16)
                                                         : OverToast;
    movePointer(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrow(toast)->isVisible(); }, Timeout));

    // The close has begun (its countdown expired, or it was asked) but waits.
    bool heldWhileHovered = false;
    // Set before the trigger, because show() in the NewToast case returns only after the old toast
    // has gone, and that waits for this callback to move the pointer away. At 3500 ms the
    // countdown of 2 s has run out; the other triggers act at once, so 700 ms is enough.
    QTimer::singleShot(trigger == Trigger::Countdown ? 3500 : 700, [&] {
        heldWhileHovered = toast && toast->isVisible() && toast->x() == RestingPlace.left() - 3
            && notifier->toastState().isClosing();
        QCursor::setPos(LeftOfToast);
    });

    switch (trigger) {
    case Trigger::Countdown:
        break;
    case Trigger::BodyClick:
    case Trigger::ArrowClick:
        clickPointer();
        break;
    case Trigger::NewToast:
        EXPECT_EQ(show(notice()), 1);
        break;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone(toast); }, Timeout));
    EXPECT_TRUE(heldWhileHovered);
    EXPECT_LE(visibleToasts().size(), trigger == Trigger::NewToast ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Triggers, HoldWhileHoveredTest,
                         ::testing::Values(Trigger::Countdown, Trigger::BodyClick, Trigger::ArrowClick,
                                           Trigger::NewToast),
                         triggerName);

TEST_F(ToastTest, BodyClickClosesOnlyWithCloseOnClickButTheArrowAlways)
{
    for (int closeOnClick : {1, 0}) {
        ToastContent c = notice();
        c.closeOnClick = closeOnClick;
        QPointer<ToastWindow> toast = showResting(c);
        hover(toast);
        clickPointer();
        if (closeOnClick) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return gone(toast); }, Timeout));
            continue;
        }
        QTest::qWait(1000);
        ASSERT_TRUE(toast && toast->isVisible()) << "closeOnClick 0 ignores the body";

        // The middle of the arrow, which closes the toast even with closeOnClick 0.
        movePointer(QPoint(RestingPlace.left() + 328, RestingPlace.top() + 16));
        clickPointer();
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(toast); }, Timeout));
    }
}

TEST_F(ToastTest, HoveringShiftsLeftAndLeavingLeftRestoresButLeavingRightDoesNot)
{
    QPointer<ToastWindow> toast = showResting(notice());
    const int rest = RestingPlace.left();

    hover(toast);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->x() == rest - 3; }, Timeout));

    movePointer(LeftOfToast);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->x() == rest && !arrow(toast)->isVisible(); }, Timeout));

    hover(toast);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->x() == rest - 3; }, Timeout));
    // 1569 + 343 = 1912: the pointer leaves past the shifted toast's right edge.
    movePointer(QPoint(1915, 988));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !arrow(toast)->isVisible(); }, Timeout));
    QTest::qWait(300);
    EXPECT_EQ(toast->x(), rest - 3);
    EXPECT_EQ(toast->y(), RestingPlace.top());
}

// Kinds 1 to 4 have a picture; 0, 5 and -1 show none. A translucent value of 1 lowers the opacity
// to 230 / 255, about 0.902, while -1 stays opaque.
struct LookCase {
    const char* name;
    int iconKind;
    std::string detailTarget;
    int translucent;
    bool picture;
    bool details;
    double opacity;
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class ToastLookTest : public ToastTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(ToastLookTest, PictureDetailsAndOpacityFollowTheParameters)
{
    const LookCase& l = GetParam();
    ToastContent c = notice();
    c.iconKind = l.iconKind;
    c.detailTarget = l.detailTarget;
    c.translucent = l.translucent;
    // Picture, details button and opacity must be set when ShowToast returns, so the test does not
    // wait for the slide in.
    ASSERT_EQ(show(c), 1);
    ToastWindow* toast = notifier->toastWindow();
    ASSERT_NE(toast, nullptr);

    const auto* picture = control<QLabel>(toast, "图片框1");
    EXPECT_EQ(!picture->pixmap().isNull(), l.picture);
    EXPECT_EQ(control(toast, "超级按钮1")->isVisible(), l.details);
    // The tolerance is about half a step of 1/255, so 229 or 231 instead of 230 would fail.
    EXPECT_NEAR(toast->windowOpacity(), l.opacity, 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, ToastLookTest,
    ::testing::Values(LookCase{"Done", 1, "", 0, true, false, 1.0}, LookCase{"Error", 2, "", 0, true, false, 1.0},
                      LookCase{"Warning", 3, "", 0, true, false, 1.0}, LookCase{"Mail", 4, "", 0, true, false, 1.0},
                      LookCase{"KindZero", 0, "", 0, false, false, 1.0},
                      LookCase{"KindFive", 5, "", 0, false, false, 1.0},
                      LookCase{"KindNegative", -1, "", 0, false, false, 1.0},
                      LookCase{"WithDetails", 3, "https://tarno.example.org/faq", 0, true, true, 1.0},
                      LookCase{"Translucent", 3, "", 1, true, false, 230 / 255.0},
                      LookCase{"TranslucentNegativeIsOpaque", 3, "", -1, true, false, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToastTest, DetailsOpensItsTargetThenClosesAsCloseOnClickSays)
{
    const std::string target = "https://tarno.example.org/faq?a=1&b=\"2\"";
    for (int closeOnClick : {0, 1}) {
        // Each pass has to see only its own click, otherwise the wait below would end at once on
        // the earlier target.
        shell.opened.clear();
        ToastContent c = notice();
        c.detailTarget = target;
        c.closeOnClick = closeOnClick;
        QPointer<ToastWindow> toast = showResting(c);
        hover(toast);
        // The middle of "详情", wherever the hover shift put it.
        movePointer(control(toast, "超级按钮1")->mapToGlobal(QPoint(32, 9)));
        clickPointer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.opened.empty(); }, Timeout));
        EXPECT_EQ(shell.opened, std::vector<std::string>{target});
        if (closeOnClick) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return gone(toast); }, Timeout));
        } else {
            // The target opens in both passes, but with closeOnClick 0 the toast must stay, so the
            // test closes it itself before going on.
            QTest::qWait(500);
            EXPECT_TRUE(toast && toast->isVisible());
            movePointer(Away);
            notifier->CloseToast();
        }
    }
}

} // namespace
} // namespace tarno::notify
