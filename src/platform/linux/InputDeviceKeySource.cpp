// Keyboards read from their device nodes: every key of every keyboard,
// whatever window has the focus, on any session. The kernel queues each
// device's events, so a key-down is never missed while its node is open; a
// descriptor of all nodes and the folder's watch wakes the reader.

#include "platform/linux/InputDeviceKeySource.h"
#include "platform/linux/KeyPositions.h"

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarno::platform {

namespace {

bool isEventNode(std::string_view name)
{
    return name.starts_with("event");
}

std::vector<std::string> eventNodes(const std::string& folder)
{
    std::vector<std::string> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (isEventNode(entry.path().filename().string()))
            nodes.push_back(entry.path().string());
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

class InputDeviceKeySource final : public KeySource {
public:
    explicit InputDeviceKeySource(InputDeviceFolder f) : folder(std::move(f)) {}

    ~InputDeviceKeySource() override
    {
        keyboards.clear();
        if (watch >= 0)
            ::close(watch);
        if (wake >= 0)
            ::close(wake);
    }

    bool acquire() override
    {
        if (wake >= 0)
            return true;
        const int w = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // IN_ATTRIB: a node is often created before its permissions allow us in.
        if (w < 0 || inotify_add_watch(w, folder.path.c_str(),
                                       IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
            if (w >= 0)
                ::close(w);
            return false;
        }
        wake = epoll_create1(EPOLL_CLOEXEC);
        if (wake < 0) {
            ::close(w);
            return false;
        }
        watch = w;
        watchFor(watch);
        for (const std::string& node : eventNodes(folder.path))
            add(node);
        return true;
    }

    bool read(KeyMap& keys) override
    {
        if (wake < 0)
            return false;
        drain();
        keys.reset();
        for (const Keyboard& k : keyboards)
            for (const auto& p : keyPositions)
                if (k.down.test(p.evdev))
                    keys.set(p.keyCode);
        return true;
    }

    int wakeDescriptor() const override { return wake; }

    bool takeWakeUps() override
    {
        if (wake < 0)
            return false;
        drain();
        return std::exchange(wentDown, false);
    }

private:
    struct Keyboard {
        std::string node;
        std::unique_ptr<InputDevice> device;
        EvdevKeys down;
        // Opened again after its device ended and not read since: ending
        // once more, it waits for its node to change rather than spin.
        bool reopened = false;
    };

    void watchFor(int fd)
    {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        epoll_ctl(wake, EPOLL_CTL_ADD, fd, &e);
    }

    // `before`: the keys down on the device this node opened last, when it is
    // opened again; keys still down are not new key-downs.
    void add(const std::string& node, std::optional<EvdevKeys> before = std::nullopt)
    {
        if (std::any_of(keyboards.begin(), keyboards.end(), [&](const Keyboard& k) { return k.node == node; }))
            return;
        InputDeviceFolder::Opened opened = folder.open(node);
        if (!opened.keyboard)
            return;
        Keyboard k{node, std::move(opened.keyboard), {}, before.has_value()};
        k.down = k.device->keysDownAtOpen();
        noteDown(before ? k.down & ~*before : k.down);
        watchFor(k.device->descriptor());
        keyboards.push_back(std::move(k));
    }

    void remove(const std::string& node)
    {
        std::erase_if(keyboards, [&](Keyboard& k) {
            if (k.node != node)
                return false;
            epoll_ctl(wake, EPOLL_CTL_DEL, k.device->descriptor(), nullptr);
            return true;
        });
    }

    void noteDown(const EvdevKeys& keys)
    {
        for (const auto& p : keyPositions)
            wentDown = wentDown || keys.test(p.evdev);
    }

    void drain()
    {
        readFolderChanges();
        struct Lost {
            std::string node;
            EvdevKeys down;
            bool again; // open it again if the node is still there
        };
        std::vector<Lost> lost;
        for (Keyboard& k : keyboards) {
            input_event e{};
            for (;;) {
                const InputDevice::Next n = k.device->next(e);
                if (n == InputDevice::Next::Empty)
                    break;
                if (n == InputDevice::Next::Gone || n == InputDevice::Next::Failed) {
                    lost.push_back({k.node, k.down, !k.reopened});
                    break;
                }
                k.reopened = false;
                if (e.type != EV_KEY || e.code >= k.down.size())
                    continue;
                if (e.value == 1) { // 2 is the keyboard's own repeat
                    k.down.set(e.code);
                    wentDown = wentDown || keyCodeOfEvdev(e.code) != 0;
                } else if (e.value == 0) {
                    k.down.reset(e.code);
                }
            }
        }
        // A node still there after its device ended was replaced under the
        // same name (a quick replug) or only failed to read: its keys come
        // back with the new opening, and only what it says is down counts.
        for (const Lost& l : lost) {
            remove(l.node);
            std::error_code error;
            if (l.again && std::filesystem::exists(l.node, error))
                add(l.node, l.down);
        }
    }

    void readFolderChanges()
    {
        alignas(inotify_event) char buffer[4096];
        bool overflowed = false;
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW)
                    overflowed = true;
                if (e->len == 0 || !isEventNode(e->name))
                    continue;
                const std::string node = folder.path + "/" + e->name;
                if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    remove(node);
                else
                    add(node);
            }
        }
        if (overflowed)
            rescan();
    }

    // Changes were lost: what the folder holds now is the truth.
    void rescan()
    {
        const std::vector<std::string> nodes = eventNodes(folder.path);
        std::vector<std::string> gone;
        for (const Keyboard& k : keyboards)
            if (!std::binary_search(nodes.begin(), nodes.end(), k.node))
                gone.push_back(k.node);
        for (const std::string& node : gone)
            remove(node);
        for (const std::string& node : nodes)
            add(node);
    }

    InputDeviceFolder folder;
    std::vector<Keyboard> keyboards;
    int watch = -1;
    int wake = -1; // epoll over the folder's watch and every keyboard
    bool wentDown = false;
};

class EvdevDevice final : public InputDevice {
public:
    EvdevDevice(int fd, libevdev* dev) : fd(fd), dev(dev) {}
    ~EvdevDevice() override
    {
        libevdev_free(dev);
        ::close(fd);
    }

    int descriptor() const override { return fd; }

    Next next(input_event& event) override
    {
        for (;;) {
            const int rc = libevdev_next_event(dev, syncing ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL,
                                               &event);
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS)
                return Next::Event;
            if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                // After events were dropped, libevdev hands out the changes
                // that bring the keys back in line with the device.
                if (syncing)
                    return Next::Event;
                syncing = true;
                continue;
            }
            if (rc == -EAGAIN) {
                if (!syncing)
                    return Next::Empty;
                syncing = false;
                continue;
            }
            syncing = false;
            return rc == -ENODEV ? Next::Gone : Next::Failed;
        }
    }

    EvdevKeys keysDownAtOpen() const override
    {
        EvdevKeys down;
        for (const auto& p : keyPositions)
            if (libevdev_get_event_value(dev, EV_KEY, p.evdev) == 1)
                down.set(p.evdev);
        return down;
    }

private:
    int fd;
    libevdev* dev;
    bool syncing = false;
};

// A sysfs capability file: the kernel's longs in hex, most significant first,
// leading zero longs left out.
bool hasCapability(const std::string& text, unsigned bit)
{
    std::istringstream words(text);
    std::vector<unsigned long> longs;
    for (std::string word; words >> word;)
        longs.push_back(std::strtoul(word.c_str(), nullptr, 16));
    constexpr unsigned bitsPerLong = sizeof(unsigned long) * 8;
    const std::size_t index = bit / bitsPerLong;
    if (index >= longs.size())
        return false;
    return (longs[longs.size() - 1 - index] >> (bit % bitsPerLong)) & 1UL;
}

std::optional<std::string> readWhole(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

InputDeviceFolder::Opened openEvdevNode(const std::string& node)
{
    InputDeviceFolder::Opened opened;
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return opened;
    libevdev* dev = nullptr;
    if (libevdev_new_from_fd(fd, &dev) != 0) {
        ::close(fd);
        return opened;
    }
    const bool keyboard = std::any_of(std::begin(keyPositions), std::end(keyPositions),
                                      [dev](const KeyPosition& p) { return libevdev_has_event_code(dev, EV_KEY, p.evdev); });
    if (!keyboard) {
        libevdev_free(dev);
        ::close(fd);
        return opened;
    }
    opened.keyboard = std::make_unique<EvdevDevice>(fd, dev);
    return opened;
}

} // namespace

bool mayBeKeyboard(const std::string& capabilitiesFolder)
{
    const auto ev = readWhole(capabilitiesFolder + "/ev");
    const auto key = readWhole(capabilitiesFolder + "/key");
    if (!ev || !key)
        return true;
    return hasCapability(*ev, EV_KEY) &&
           std::any_of(std::begin(keyPositions), std::end(keyPositions),
                       [&](const KeyPosition& p) { return hasCapability(*key, p.evdev); });
}

InputDeviceFolder evdevInputDevices(std::string nodes, std::string sysClassInput)
{
    return {std::move(nodes), [sysClassInput = std::move(sysClassInput)](const std::string& node) {
                const std::string name = std::filesystem::path(node).filename().string();
                if (!isEventNode(name) || !mayBeKeyboard(sysClassInput + "/" + name + "/device/capabilities"))
                    return InputDeviceFolder::Opened{};
                return openEvdevNode(node);
            }};
}

InputDeviceFolder systemInputDevices()
{
    return evdevInputDevices("/dev/input", "/sys/class/input");
}

std::unique_ptr<KeySource> makeInputDeviceKeySource(InputDeviceFolder folder)
{
    return std::make_unique<InputDeviceKeySource>(std::move(folder));
}

bool canReadKeyboards(const InputDeviceFolder& folder)
{
    for (const std::string& node : eventNodes(folder.path))
        if (folder.open(node).keyboard)
            return true;
    return false;
}

std::unique_ptr<KeySource> chooseKeySource(bool waylandSession, InputDeviceFolder folder)
{
    if (waylandSession && canReadKeyboards(folder))
        return makeInputDeviceKeySource(std::move(folder));
    return makeX11KeySource(waylandSession);
}

bool isWaylandSession()
{
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::string_view(type) == "wayland") || (display && *display);
}

std::unique_ptr<KeySource> makeSystemKeySource()
{
    return chooseKeySource(isWaylandSession(), systemInputDevices());
}

} // namespace tarno::platform
