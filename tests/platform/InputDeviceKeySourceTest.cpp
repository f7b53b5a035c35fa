// The input-device key source on recorded event streams: each "keyboard" is a
// pipe carrying struct input_event records, as a device node delivers them,
// and a node file in a temporary folder that appears and disappears as a
// keyboard is plugged in and out.
#include "platform/linux/InputDeviceKeySource.h"
#include "hotkeys/KeyboardDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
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
        const ssize_t n = ::read(fd, &event, sizeof event);
        if (n == ssize_t(sizeof event))
            return Next::Event;
        if (n < 0 && errno == EAGAIN)
            return Next::Empty;
        return Next::Gone;
    }
    EvdevKeys keysDownAtOpen() const override { return downAtOpen; }
    EvdevKeys downAtOpen;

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
        ASSERT_TRUE(source->acquire());
        if (c.node)
            k.key(evF1, 1);
        EXPECT_EQ(keysOf(*source).test(f1), c.devices);
        if (k.writer >= 0)
            ::close(k.writer);
    }
}
