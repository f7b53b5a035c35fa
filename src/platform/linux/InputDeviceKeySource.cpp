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
    };

    void watchFor(int fd)
    {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        epoll_ctl(wake, EPOLL_CTL_ADD, fd, &e);
    }

    void add(const std::string& node)
    {
        if (std::any_of(keyboards.begin(), keyboards.end(), [&](const Keyboard& k) { return k.node == node; }))
            return;
        InputDeviceFolder::Opened opened = folder.open(node);
        if (!opened.keyboard)
            return;
        Keyboard k{node, std::move(opened.keyboard), {}};
        k.down = k.device->keysDownAtOpen();
        noteDown(k.down);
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
        std::vector<std::string> gone;
        for (Keyboard& k : keyboards) {
            input_event e{};
            for (;;) {
                const InputDevice::Next n = k.device->next(e);
                if (n == InputDevice::Next::Empty)
                    break;
                if (n == InputDevice::Next::Gone) {
                    gone.push_back(k.node);
                    break;
                }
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
        for (const std::string& node : gone)
            remove(node);
    }

    void readFolderChanges()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (e->len == 0 || !isEventNode(e->name))
                    continue;
                const std::string node = folder.path + "/" + e->name;
                if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    remove(node);
                else
                    add(node);
            }
        }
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
            return Next::Gone;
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

InputDeviceFolder systemInputDevices()
{
    return {"/dev/input", openEvdevNode};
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
