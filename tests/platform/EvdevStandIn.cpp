#include "EvdevStandIn.h"

#include "platform/linux/KeyPositions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

struct Node {
    std::bitset<KEY_CNT> down;
    bool failKeys = false;
};

// Guards nodes. nodeOf takes no lock itself, so its caller must hold this for as long as it uses
// the pointer returned.
std::mutex mutex;
// Keyed by device and inode, not by descriptor: the reader opens the path for itself, and its
// descriptor must find the same entry as writer does.
std::map<std::pair<dev_t, ino_t>, Node> nodes;

Node* nodeOf(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return nullptr;
    auto it = nodes.find({st.st_dev, st.st_ino});
    return it == nodes.end() ? nullptr : &it->second;
}

// The evdev questions libevdev asks, answered as for a keyboard.
int answer(Node& node, unsigned long request, void* arg)
{
    if (_IOC_TYPE(request) != 'E') {
        errno = ENOTTY;
        return -1;
    }
    const unsigned nr = _IOC_NR(request);
    const unsigned size = _IOC_SIZE(request);
    auto* bytes = static_cast<unsigned char*>(arg);
    if (_IOC_DIR(request) & _IOC_READ)
        std::memset(bytes, 0, size);
    // Bits past the end of the caller's buffer are dropped. Bit 16 (KEY_Q) sets 0x01 in byte 2.
    auto set = [&](unsigned bit) {
        if (bit / 8 < size)
            bytes[bit / 8] |= (unsigned char)(1u << (bit % 8));
    };
    if (nr == 0x01) { // EVIOCGVERSION
        *static_cast<int*>(arg) = EV_VERSION;
        return 0;
    }
    if (nr == 0x06) { // EVIOCGNAME
        std::strncpy(static_cast<char*>(arg), "Recorded keyboard", size);
        return int(std::strlen("Recorded keyboard") + 1);
    }
    // libevdev accepts ENOENT here as a device without these strings; another error would make its
    // setup fail.
    if (nr == 0x07 || nr == 0x08) { // EVIOCGPHYS, EVIOCGUNIQ
        errno = ENOENT;
        return -1;
    }
    if (nr == 0x18) { // EVIOCGKEY
        // The failure is used up by the question that meets it, so the next one is answered from
        // down again.
        if (std::exchange(node.failKeys, false)) {
            errno = EIO;
            return -1;
        }
        for (unsigned k = 0; k < KEY_CNT; ++k)
            if (node.down.test(k))
                set(k);
        return int(size);
    }
    if (nr == 0x20 + 0) { // EVIOCGBIT(0): the event types
        set(EV_SYN);
        set(EV_KEY);
        return int(size);
    }
    if (nr == 0x20 + EV_KEY) {
        for (const auto& p : tarno::platform::keyPositions)
            set(p.evdev);
        return int(size);
    }
    // Everything else: nothing there (no LEDs, switches, axes, properties).
    return (_IOC_DIR(request) & _IOC_READ) ? int(size) : 0;
}

} // namespace

// Every ioctl of the test program comes here first; all but those on a
// stand-in go on to the kernel.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    {
        std::lock_guard lock(mutex);
        if (Node* node = nodeOf(fd))
            return answer(*node, request, arg);
    }
    // Calling ioctl by name would come back into this function. The lock is already released, so a
    // slow call holds up no other thread.
    return int(::syscall(SYS_ioctl, fd, request, arg));
}

namespace tarno::test {

EvdevStandIn::EvdevStandIn(const std::string& p) : path(p)
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    // Read and write, so that opening never waits for a reader, and the
    // device never sees the end of its stream.
    writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(writer, 0);
    struct stat st{};
    EXPECT_EQ(::fstat(writer, &st), 0);
    std::lock_guard lock(mutex);
    nodes[{st.st_dev, st.st_ino}] = Node{};
}

EvdevStandIn::~EvdevStandIn()
{
    struct stat st{};
    if (::fstat(writer, &st) == 0) {
        std::lock_guard lock(mutex);
        nodes.erase({st.st_dev, st.st_ino});
    }
    ::close(writer);
    ::unlink(path.c_str());
}

void EvdevStandIn::send(int type, int code, int value)
{
    input_event e{};
    e.type = std::uint16_t(type);
    e.code = std::uint16_t(code);
    e.value = value;
    // The descriptor is non-blocking, so a full FIFO fails the test instead of hanging it.
    ASSERT_EQ(::write(writer, &e, sizeof e), ssize_t(sizeof e));
}

void EvdevStandIn::setKeysDown(std::bitset<KEY_CNT> keys)
{
    struct stat st{};
    ASSERT_EQ(::fstat(writer, &st), 0);
    std::lock_guard lock(mutex);
    nodes[{st.st_dev, st.st_ino}].down = keys;
}

void EvdevStandIn::failNextKeyQuestion()
{
    struct stat st{};
    ASSERT_EQ(::fstat(writer, &st), 0);
    std::lock_guard lock(mutex);
    nodes[{st.st_dev, st.st_ino}].failKeys = true;
}

} // namespace tarno::test
