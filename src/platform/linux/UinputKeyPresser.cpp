// Pressing keys through a virtual keyboard of the kernel (/dev/uinput): the
// compositor reads it like any keyboard, so on Wayland every program sees the
// key whatever window has the focus. The device lives as long as the
// presser; when the process ends the kernel removes it and lets go of every
// key it held, so a killed Tarno leaves no key down.

#include "platform/KeyPresser.h"
#include "platform/linux/InputDeviceKeySource.h"
#include "platform/linux/KeyPositions.h"

#include <linux/uinput.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarno::platform {

namespace {

constexpr const char* deviceName = "Tarno push-to-talk keyboard";

class UinputKeyPresser final : public KeyPresser {
public:
    explicit UinputKeyPresser(int fd) : fd(fd) {}
    ~UinputKeyPresser() override
    {
        ioctl(fd, UI_DEV_DESTROY);
        ::close(fd);
    }

    bool press(int keyCode) override { return send(keyCode, 1); }
    bool release(int keyCode) override { return send(keyCode, 0); }

    // What the kernel holds for each keyboard, without reading its events.
    bool isDown(int keyCode) override
    {
        const int evdev = evdevOfKeyCode(keyCode);
        if (evdev < 0)
            return false;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error)) {
            if (entry.path().filename().string().rfind("event", 0) != 0)
                continue;
            const int node = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (node < 0)
                continue;
            char name[256] = {};
            unsigned char keys[KEY_MAX / 8 + 1] = {};
            const bool ours = ioctl(node, EVIOCGNAME(sizeof name - 1), name) >= 0 && std::strcmp(name, deviceName) == 0;
            const bool down = !ours && ioctl(node, EVIOCGKEY(sizeof keys), keys) >= 0 && (keys[evdev / 8] & (1 << (evdev % 8)));
            ::close(node);
            if (down)
                return true;
        }
        return false;
    }

private:
    bool send(int keyCode, int value)
    {
        const int evdev = evdevOfKeyCode(keyCode);
        if (evdev < 0)
            return false;
        input_event events[2] = {};
        events[0].type = EV_KEY;
        events[0].code = std::uint16_t(evdev);
        events[0].value = value;
        events[1].type = EV_SYN;
        events[1].code = SYN_REPORT;
        return ::write(fd, events, sizeof events) == ssize_t(sizeof events);
    }

    int fd;
};

} // namespace

std::unique_ptr<KeyPresser> makeUinputKeyPresser(const std::string& node)
{
    const int fd = ::open(node.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) >= 0 && ioctl(fd, UI_SET_EVBIT, EV_SYN) >= 0;
    for (const auto& p : keyPositions)
        ok = ok && ioctl(fd, UI_SET_KEYBIT, int(p.evdev)) >= 0;
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::strncpy(setup.name, deviceName, UINPUT_MAX_NAME_SIZE - 1);
    ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) >= 0 && ioctl(fd, UI_DEV_CREATE) >= 0;
    if (!ok) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<UinputKeyPresser>(fd);
}

SystemKeyPresser makeSystemKeyPresser()
{
    if (!isWaylandSession())
        return {makeX11KeyPresser(), {}};
    if (auto presser = makeUinputKeyPresser())
        return {std::move(presser), {}};
    return {nullptr, "按键说话键需要写入 /dev/uinput 的权限（例如把用户加入input组并让该组可写 /dev/uinput），"
                     "否则 Tarno 无法替你按下说话键。"};
}

} // namespace tarno::platform
