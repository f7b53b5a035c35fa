// The input-device key source on recorded event streams: each "keyboard" is a
// pipe carrying struct input_event records, as a device node delivers them,
// and a node file in a temporary folder that appears and disappears as a
// keyboard is plugged in and out.
#include "platform/linux/InputDeviceKeySource.h"
#include "platform/linux/KeyPositions.h"
#include "hotkeys/KeyboardDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <poll.h>
#include <unistd.h>

using namespace tarno;
using namespace tarno::platform;
using S = hotkeys::KeyState;

namespace {

// Reads what a recorded stream holds; the end of the stream is an unplug.
class RecordedDevice : public InputDevice {
public:
    explicit RecordedDevice(int fd) : fd(fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
    ~RecordedDevice() override { ::close(fd); }
    int descriptor() const override { return fd; }
    Next next(input_event& event) override
    {
        if (failNext && std::exchange(*failNext, false))
            return Next::Failed;
        const ssize_t n = ::read(fd, &event, sizeof event);
        if (n == ssize_t(sizeof event))
            return Next::Event;
        if (n < 0 && errno == EAGAIN)
            return Next::Empty;
        return Next::Gone;
    }
    EvdevKeys keysDownAtOpen() const override { return downAtOpen; }
    EvdevKeys downAtOpen;
    std::shared_ptr<bool> failNext; // set: the next read fails, once

private:
    int fd;
};

// One keyboard: the writing end of its stream and its node in the folder.
struct Keyboard {
    int writer = -1;
    std::string node;

    void send(int type, int code, int value) const
    {
        input_event e{};
        e.type = std::uint16_t(type);
        e.code = std::uint16_t(code);
        e.value = value;
        ASSERT_EQ(::write(writer, &e, sizeof e), ssize_t(sizeof e));
    }
    // A key change as a keyboard reports it: the key, then a report marker.
    void key(int evdev, int value) const
    {
        send(EV_KEY, evdev, value);
        send(EV_SYN, SYN_REPORT, 0);
    }
};

class InputDevices : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string folderPath = dir.path().substr(0, dir.path().size() - 1);
    std::map<std::string, int> streams;            // node -> reading end of its stream
    std::map<std::string, EvdevKeys> downAtOpen;   // node -> keys down when opened
    std::map<std::string, bool> readable;          // node -> whether it opens (default yes)
    std::map<std::string, bool> keyboard;          // node -> whether it has keys (default yes)
    std::map<std::string, std::shared_ptr<bool>> failNext; // node -> its next read fails

    ~InputDevices() override
    {
        for (auto& [node, fd] : streams)
            ::close(fd);
    }

    InputDeviceFolder folder()
    {
        return {folderPath, [this](const std::string& node) {
                    InputDeviceFolder::Opened opened;
                    const bool opens = !readable.count(node) || readable[node];
                    const bool keys = !keyboard.count(node) || keyboard[node];
                    auto it = streams.find(node);
                    if (!opens || !keys || it == streams.end())
                        return opened;
                    // Each opening reads the same stream, as nodes do.
                    auto device = std::make_unique<RecordedDevice>(dup(it->second));
                    device->downAtOpen = downAtOpen[node];
                    auto& fail = failNext[node];
                    if (!fail)
                        fail = std::make_shared<bool>(false);
                    device->failNext = fail;
                    opened.keyboard = std::move(device);
                    return opened;
                }};
    }

    // A keyboard whose node appears in the folder now.
    Keyboard plug(const std::string& name)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        Keyboard k{fds[1], folderPath + "/" + name};
        streams[k.node] = fds[0];
        dir.write(name, "");
        return k;
    }

    void unplug(Keyboard& k)
    {
        ::close(k.writer);
        std::remove(k.node.c_str());
    }

    // A new stream behind the node, with `held` down when it is opened; the
    // node is made (or, when it is still there, only touched) after that.
    Keyboard replug(const std::string& name, EvdevKeys held)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        Keyboard k{fds[1], folderPath + "/" + name};
        if (streams.count(k.node))
            ::close(streams[k.node]);
        streams[k.node] = fds[0];
        downAtOpen[k.node] = held;
        if (access(k.node.c_str(), F_OK) == 0) {
            chmod(k.node.c_str(), 0640);
        } else if (std::FILE* f = std::fopen(k.node.c_str(), "w")) {
            std::fclose(f);
        }
        return k;
    }

    static platform::KeyMap keysOf(KeySource& source)
    {
        platform::KeyMap keys;
        EXPECT_TRUE(source.read(keys));
        return keys;
    }

    static bool wakes(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
};

constexpr int evF1 = KEY_F1, evQ = KEY_Q;
constexpr int f1 = 138, q = 113;

} // namespace

TEST_F(InputDevices, AKeyIsDownWhileItIsDownOnAnyKeyboard)
{
    Keyboard a = plug("event0");
    Keyboard b = plug("event1");
    dir.write("mouse0", ""); // not an event node: never opened
    auto source = makeInputDeviceKeySource(folder());
    ASSERT_TRUE(source->acquire());
    ASSERT_GE(source->wakeDescriptor(), 0);
    EXPECT_FALSE(wakes(source->wakeDescriptor()));
    EXPECT_FALSE(source->takeWakeUps());

    a.key(evF1, 1);
    EXPECT_TRUE(wakes(source->wakeDescriptor())) << "a key-down wakes the reader";
    EXPECT_TRUE(source->takeWakeUps());
    EXPECT_FALSE(wakes(source->wakeDescriptor()));
    EXPECT_TRUE(keysOf(*source).test(f1));

    b.key(evF1, 1);
    b.key(evQ, 1);
    a.key(evF1, 2); // the keyboard's own repeat
    a.key(evF1, 0);
    EXPECT_TRUE(source->takeWakeUps());
    auto keys = keysOf(*source);
    EXPECT_TRUE(keys.test(f1)) << "still down on the other keyboard";
    EXPECT_TRUE(keys.test(q));
    EXPECT_EQ(keys.count(), 2u);

    b.key(evF1, 0);
    b.key(KEY_LEFTMETA, 1); // not one of Tarno's keys
    EXPECT_FALSE(source->takeWakeUps()) << "releases and unknown keys wake nothing";
    keys = keysOf(*source);
    EXPECT_EQ(keys.count(), 1u);
    EXPECT_TRUE(keys.test(q));
}

TEST_F(InputDevices, UnpluggedWhileAKeyIsDown)
{
    Keyboard a = plug("event0");
    Keyboard b = plug("event1");
    auto source = makeInputDeviceKeySource(folder());
    hotkeys::KeyboardDevice device(*source);
    ASSERT_TRUE(device.arm());
    std::vector<hotkeys::KeyEvent> events;
    auto poll = [&] {
        device.poll([&](const hotkeys::KeyEvent& e) {
            events.push_back(e);
            return true;
        });
    };

    a.key(evF1, 1);
    b.key(evQ, 1);
    poll();
    poll();
    unplug(a);
    poll();
    poll();
    // F1 goes with its keyboard; Q stays down on the other one.
    EXPECT_EQ(events, (std::vector<hotkeys::KeyEvent>{
                          {q, S::Pressed}, {f1, S::Pressed}, {q, S::Held}, {f1, S::Held}, {f1, S::Released}, {f1, S::Up}}));
    EXPECT_TRUE(device.reading());
    b.key(evQ, 0);
    poll();
    EXPECT_EQ(events.back(), (hotkeys::KeyEvent{q, S::Released}));
}

TEST_F(InputDevices, KeyboardsPluggedInLaterArePickedUp)
{
    auto source = makeInputDeviceKeySource(folder());
    ASSERT_TRUE(source->acquire());
    EXPECT_EQ(keysOf(*source).count(), 0u);

    Keyboard a = plug("event3");
    EXPECT_TRUE(wakes(source->wakeDescriptor())) << "the folder's watch wakes the reader";
    EXPECT_FALSE(source->takeWakeUps());
    a.key(evQ, 1);
    EXPECT_TRUE(source->takeWakeUps());
    EXPECT_TRUE(keysOf(*source).test(q));

    // Plugged in with F1 already held: down from the start, and a wake-up.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string node = folderPath + "/event4";
    streams[node] = fds[0];
    downAtOpen[node].set(evF1);
    dir.write("event4", "");
    EXPECT_TRUE(source->takeWakeUps());
    EXPECT_TRUE(keysOf(*source).test(f1));
    ::close(fds[1]);

    // A node that is not readable (yet) is tried again when its permissions change.
    Keyboard late = plug("event5");
    readable[late.node] = false;
    EXPECT_FALSE(source->takeWakeUps());
    late.key(evQ, 0);
    readable[late.node] = true;
    late.key(KEY_1, 1);
    chmod(late.node.c_str(), 0640);
    EXPECT_TRUE(source->takeWakeUps());
    EXPECT_TRUE(keysOf(*source).test(49));
}

TEST_F(InputDevices, TheSessionChoosesTheSource)
{
    struct Case {
        const char* name;
        bool wayland;
        bool node;         // an event node exists
        bool nodeReadable; // and opens
        bool nodeKeyboard; // and has keys (a mouse or a game controller has none)
        bool devices;      // expected: keys come from the devices
    } cases[] = {
        {"Wayland, devices readable", true, true, true, true, true},
        {"Wayland, devices not readable", true, true, false, true, false},
        {"Wayland, only a mouse or controller readable", true, true, true, false, false},
        {"Wayland, no devices", true, false, false, true, false},
        {"X11 session, devices readable", false, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir own;
        folderPath = own.path().substr(0, own.path().size() - 1);
        Keyboard k;
        if (c.node) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            k = {fds[1], folderPath + "/event0"};
            streams[k.node] = fds[0];
            readable[k.node] = c.nodeReadable;
            keyboard[k.node] = c.nodeKeyboard;
            own.write("event0", "");
        }
        auto source = chooseKeySource(c.wayland, folder());
        EXPECT_EQ(source->seesOnlyX11Windows(), c.wayland && !c.devices) << "the user is told on Wayland only";
        // The X server may refuse a connection while many clients connect at
        // once (a busy test run): the keyboard device tries again every poll,
        // and so does this test, as often as the device would.
        bool acquired = source->acquire();
        for (int attempt = 1; !acquired && attempt < 50; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            acquired = source->acquire();
        }
        ASSERT_TRUE(acquired);
        if (c.node)
            k.key(evF1, 1);
        EXPECT_EQ(keysOf(*source).test(f1), c.devices);
        if (k.writer >= 0)
            ::close(k.writer);
    }
}

TEST_F(InputDevices, AKeyboardBackOnTheSameNodeCarriesOnWithoutStuckKeys)
{
    enum class Way { SeenGone, BetweenReads, ReplacedUnseen, ReadError };
    struct Case {
        const char* name;
        Way way;
        bool releaseSeen; // the device reports F1 up before the keyboard is back
    } cases[] = {
        {"unplugged, read, plugged in again", Way::SeenGone, true},
        {"unplugged and plugged in again between two reads", Way::BetweenReads, false},
        {"replaced under the same name, its removal never seen", Way::ReplacedUnseen, false},
        {"a read error while the node stays", Way::ReadError, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir own;
        folderPath = own.path().substr(0, own.path().size() - 1);
        streams.clear();
        downAtOpen.clear();
        failNext.clear();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        Keyboard k{fds[1], folderPath + "/event0"};
        streams[k.node] = fds[0];
        own.write("event0", "");

        auto source = makeInputDeviceKeySource(folder());
        hotkeys::KeyboardDevice device(*source);
        ASSERT_TRUE(device.arm());
        std::vector<hotkeys::KeyEvent> events;
        auto poll = [&](int times) {
            for (int i = 0; i < times; ++i)
                device.poll([&](const hotkeys::KeyEvent& e) {
                    events.push_back(e);
                    return true;
                });
        };
        k.key(evF1, 1);
        poll(2);

        EvdevKeys held;
        held.set(evF1);
        switch (c.way) {
        case Way::SeenGone:
            ::close(k.writer);
            std::remove(k.node.c_str());
            poll(1);
            k = replug("event0", held);
            break;
        case Way::BetweenReads:
            ::close(k.writer);
            std::remove(k.node.c_str());
            k = replug("event0", held);
            break;
        case Way::ReplacedUnseen:
            ::close(k.writer);
            k = replug("event0", held);
            break;
        case Way::ReadError:
            downAtOpen[k.node] = held;
            *failNext[k.node] = true;
            break;
        }
        poll(3);
        k.key(evF1, 0);
        poll(2);
        k.key(evQ, 1);
        poll(2);
        k.key(evQ, 0);
        poll(2);

        using E = hotkeys::KeyEvent;
        const std::vector<E> back = {{f1, S::Released}, {f1, S::Pressed}, {f1, S::Held}};
        const std::vector<E> after = {{f1, S::Released}, {f1, S::Up}, {q, S::Pressed},
                                      {q, S::Held},      {q, S::Released}, {q, S::Up}};
        std::vector<E> expected = {{f1, S::Pressed}, {f1, S::Held}};
        if (c.releaseSeen)
            for (const E& e : back)
                expected.push_back(e);
        for (const E& e : after)
            expected.push_back(e);
        EXPECT_EQ(events, expected);
        EXPECT_TRUE(device.settled()) << "no key left down";
        ::close(k.writer);
    }
}

// The folder's watch holds a bounded queue; when it overflows, the changes
// it dropped are found by looking at the folder again.
TEST_F(InputDevices, AnOverflowedFolderWatchLooksAtTheFolderAgain)
{
    long limit = 0;
    if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(f, "%ld", &limit) != 1)
            limit = 0;
        std::fclose(f);
    }
    if (limit <= 0 || limit > 200000)
        GTEST_SKIP() << "no usable inotify queue limit: " << limit;

    Keyboard old = plug("event0");
    auto source = makeInputDeviceKeySource(folder());
    ASSERT_TRUE(source->acquire());
    old.key(evQ, 1);
    EXPECT_TRUE(keysOf(*source).test(q));

    // More changes than the queue holds, then the ones that matter.
    for (long i = 0; i <= limit; ++i)
        dir.write("junk" + std::to_string(i), "");
    Keyboard plugged = plug("event1");
    plugged.key(evF1, 1);
    std::remove(old.node.c_str()); // gone from the folder, its stream still open

    const auto keys = keysOf(*source);
    EXPECT_TRUE(keys.test(f1)) << "the keyboard plugged in meanwhile";
    EXPECT_FALSE(keys.test(q)) << "the keyboard removed meanwhile";
    ::close(old.writer);
    ::close(plugged.writer);
}

// Only a device whose capabilities name one of Tarno's keys is opened: the
// kernel describes each under /sys/class/input/eventN/device/capabilities.
TEST(InputDeviceCapabilities, OnlyPossibleKeyboardsAreOpened)
{
    struct Case {
        const char* name;
        const char* ev;  // nullptr: no such file
        const char* key;
        bool opened;
    } cases[] = {
        {"keyboard", "120013", "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe", true},
        {"keyboard with only F1", "3", "800000000000000", true},
        {"mouse", "17", "1f0000 0 0 0 0", false},
        {"game controller", "1b", "7fdb000000000000 0 0 0 0", false},
        {"power button (a key, but none of Tarno's)", "3", "10000000000000 0", false},
        {"keys listed but no key events", "5", "fffffffffffffffe", false},
        {"capabilities unreadable", nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir nodes;
        test::TempDir sys;
        nodes.write("event3", "");
        if (c.ev) {
            const std::string caps = sys.path() + "event3/device/capabilities";
            std::filesystem::create_directories(caps);
            std::FILE* f = std::fopen((caps + "/ev").c_str(), "w");
            std::fprintf(f, "%s\n", c.ev);
            std::fclose(f);
            f = std::fopen((caps + "/key").c_str(), "w");
            std::fprintf(f, "%s\n", c.key);
            std::fclose(f);
        }
        const std::string nodesPath = nodes.path().substr(0, nodes.path().size() - 1);
        const int watch = inotify_init1(IN_NONBLOCK);
        ASSERT_GE(inotify_add_watch(watch, nodesPath.c_str(), IN_OPEN), 0);
        InputDeviceFolder folder = evdevInputDevices(nodesPath, sys.path().substr(0, sys.path().size() - 1));
        EXPECT_FALSE(folder.open(nodesPath + "/event3").keyboard) << "a plain file is no device";
        char buffer[1024];
        EXPECT_EQ(::read(watch, buffer, sizeof buffer) > 0, c.opened);
        ::close(watch);
    }
}

// The key table against the kernel's own names for the keys.
TEST(KeyPositionTable, EveryKeySitsWhereTheKernelNumbersIt)
{
    struct Row {
        int evdev;
        int keyCode;
    } rows[] = {
        {KEY_BACKSPACE, 8}, {KEY_TAB, 9}, {KEY_ENTER, 13}, {KEY_ESC, 27}, {KEY_SPACE, 32},
        {KEY_APOSTROPHE, 39}, {KEY_COMMA, 44}, {KEY_MINUS, 45}, {KEY_DOT, 46}, {KEY_SLASH, 47},
        {KEY_0, 48}, {KEY_1, 49}, {KEY_2, 50}, {KEY_3, 51}, {KEY_4, 52}, {KEY_5, 53}, {KEY_6, 54},
        {KEY_7, 55}, {KEY_8, 56}, {KEY_9, 57}, {KEY_SEMICOLON, 59}, {KEY_EQUAL, 61},
        {KEY_LEFTBRACE, 91}, {KEY_BACKSLASH, 92}, {KEY_RIGHTBRACE, 93}, {KEY_GRAVE, 96},
        {KEY_A, 97}, {KEY_B, 98}, {KEY_C, 99}, {KEY_D, 100}, {KEY_E, 101}, {KEY_F, 102}, {KEY_G, 103},
        {KEY_H, 104}, {KEY_I, 105}, {KEY_J, 106}, {KEY_K, 107}, {KEY_L, 108}, {KEY_M, 109}, {KEY_N, 110},
        {KEY_O, 111}, {KEY_P, 112}, {KEY_Q, 113}, {KEY_R, 114}, {KEY_S, 115}, {KEY_T, 116}, {KEY_U, 117},
        {KEY_V, 118}, {KEY_W, 119}, {KEY_X, 120}, {KEY_Y, 121}, {KEY_Z, 122},
        {KEY_LEFTSHIFT, 128}, {KEY_RIGHTSHIFT, 129}, {KEY_LEFTCTRL, 130}, {KEY_RIGHTCTRL, 131},
        {KEY_LEFTALT, 132}, {KEY_RIGHTALT, 133},
        {KEY_LEFT, 134}, {KEY_RIGHT, 135}, {KEY_UP, 136}, {KEY_DOWN, 137},
        {KEY_F1, 138}, {KEY_F2, 139}, {KEY_F3, 140}, {KEY_F4, 141}, {KEY_F5, 142}, {KEY_F6, 143},
        {KEY_F7, 144}, {KEY_F8, 145}, {KEY_F9, 146}, {KEY_F10, 147}, {KEY_F11, 148}, {KEY_F12, 149},
        {KEY_INSERT, 150}, {KEY_DELETE, 151}, {KEY_HOME, 152}, {KEY_END, 153}, {KEY_PAGEUP, 154},
        {KEY_PAGEDOWN, 155},
        {KEY_KPSLASH, 156}, {KEY_KPASTERISK, 157}, {KEY_KPMINUS, 158}, {KEY_KPPLUS, 159},
        {KEY_KPENTER, 160}, {KEY_KPDOT, 161},
        {KEY_KP0, 162}, {KEY_KP1, 163}, {KEY_KP2, 164}, {KEY_KP3, 165}, {KEY_KP4, 166}, {KEY_KP5, 167},
        {KEY_KP6, 168}, {KEY_KP7, 169}, {KEY_KP8, 170}, {KEY_KP9, 171},
        {KEY_NUMLOCK, 172}, {KEY_CAPSLOCK, 173}, {KEY_SCROLLLOCK, 174}, {KEY_SYSRQ, 175},
    };
    std::set<int> codes;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keyCode);
        EXPECT_EQ(keyCodeOfEvdev(r.evdev), r.keyCode);
        codes.insert(r.keyCode);
    }
    // And nothing more: every entry of the table is one of these.
    for (const auto& p : keyPositions)
        EXPECT_TRUE(codes.count(p.keyCode)) << int(p.keyCode);
    EXPECT_EQ(codes.size(), std::size(keyPositions));
}
