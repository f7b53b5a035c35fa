// The device reader on libevdev, fed by a stand-in node (EvdevStandIn): what
// the kernel does when its queue for a device overflows (SYN_DROPPED, then
// the state is asked again), and a question the device fails to answer.
#include "EvdevStandIn.h"
#include "platform/linux/InputDeviceKeySource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace tarno;
using namespace tarno::platform;

namespace {

constexpr int f1 = 138, q = 113, a = 97, b = 98;

std::bitset<KEY_CNT> evdevKeys(std::initializer_list<int> codes)
{
    std::bitset<KEY_CNT> keys;
    for (int c : codes)
        keys.set(std::size_t(c));
    return keys;
}

KeyMap keyCodes(std::initializer_list<int> codes)
{
    KeyMap keys;
    for (int c : codes)
        keys.set(std::size_t(c));
    return keys;
}

class EvdevDevices : public ::testing::Test {
protected:
    test::TempDir nodes;
    test::TempDir sys; // empty: no capabilities known, every node is opened
    std::string nodesPath = nodes.path().substr(0, nodes.path().size() - 1);

    std::unique_ptr<KeySource> source()
    {
        return makeInputDeviceKeySource(evdevInputDevices(nodesPath, sys.path() + "none"));
    }
    static KeyMap keysOf(KeySource& s)
    {
        KeyMap keys;
        EXPECT_TRUE(s.read(keys));
        return keys;
    }
};

} // namespace

TEST_F(EvdevDevices, DroppedEventsAreMadeGoodFromTheDevicesStateAndReadingGoesOn)
{
    test::EvdevStandIn node(nodesPath + "/event0");
    node.setKeysDown(evdevKeys({KEY_F1}));
    auto s = source();
    ASSERT_TRUE(s->acquire());
    EXPECT_EQ(keysOf(*s), keyCodes({f1})) << "held when opened";
    EXPECT_TRUE(s->takeWakeUps());

    node.send(EV_KEY, KEY_Q, 1);
    node.send(EV_SYN, SYN_REPORT, 0);
    EXPECT_EQ(keysOf(*s), keyCodes({f1, q}));

    // The kernel's queue overflowed: F1 and Q went up and A down unseen, and
    // what came after the drop up to the next report is incomplete.
    node.setKeysDown(evdevKeys({KEY_A}));
    node.send(EV_SYN, SYN_DROPPED, 0);
    node.send(EV_KEY, KEY_Q, 0);
    node.send(EV_SYN, SYN_REPORT, 0);
    EXPECT_TRUE(s->takeWakeUps()) << "A went down, though its event was lost";
    EXPECT_EQ(keysOf(*s), keyCodes({a})) << "the device's own state after the drop";

    // And then events are read as before.
    node.send(EV_KEY, KEY_B, 1);
    node.send(EV_SYN, SYN_REPORT, 0);
    node.send(EV_KEY, KEY_A, 0);
    node.send(EV_SYN, SYN_REPORT, 0);
    EXPECT_TRUE(s->takeWakeUps()) << "B went down";
    EXPECT_EQ(keysOf(*s), keyCodes({b}));
}

TEST_F(EvdevDevices, AQuestionTheDeviceFailsIsARereadNotALostKeyboard)
{
    test::EvdevStandIn node(nodesPath + "/event0");
    auto s = source();
    ASSERT_TRUE(s->acquire());
    node.send(EV_KEY, KEY_Q, 1);
    node.send(EV_SYN, SYN_REPORT, 0);
    EXPECT_EQ(keysOf(*s), keyCodes({q}));

    // The resync after a drop cannot ask the keys: the read fails, the node
    // is still there, so the keyboard is opened again and asked afresh.
    node.setKeysDown(evdevKeys({KEY_Q, KEY_F1}));
    node.failNextKeyQuestion();
    node.send(EV_SYN, SYN_DROPPED, 0);
    node.send(EV_SYN, SYN_REPORT, 0);
    EXPECT_EQ(keysOf(*s), keyCodes({q, f1}));

    node.send(EV_KEY, KEY_Q, 0);
    node.send(EV_SYN, SYN_REPORT, 0);
    EXPECT_EQ(keysOf(*s), keyCodes({f1})) << "still read";
}
