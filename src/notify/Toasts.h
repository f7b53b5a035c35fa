#pragma once
// The notice that slides in above the taskbar. Callers in every subsystem
// talk to this interface; the toast window implements it, tests record it.
// Texts are UTF-8. All calls on the UI thread.

#include <string>

namespace tarno::notify {

class Toasts {
public:
    virtual ~Toasts() = default;

    // Returns 1 when the toast was shown, 0 when it could not be (a close
    // still running elsewhere). The parameter order is fixed: callers pass
    // all ten.
    virtual int ShowToast(const std::string& title, const std::string& body, const std::string& source, int seconds,
                          const std::string& detailTarget, int reserved, int iconKind, int closeOnClick,
                          int holdWhileHovered, int translucent)
        = 0;
    virtual void CloseToast() = 0;
};

} // namespace tarno::notify
