#pragma once
// What one toast shows and how it behaves, copied from the ShowToast call so
// the caller's texts may go away at once. Texts are UTF-8.

#include <string>

namespace tarno::notify {

struct ToastContent {
    std::string title;
    std::string body;
    std::string source;
    int seconds = 0;
    std::string detailTarget;
    int reserved = 0; // accepted for callers that pass it, never read
    int iconKind = 0;
    int closeOnClick = 0;
    int holdWhileHovered = 0;
    int translucent = 0;

    // 0 or less: the toast stays until it is clicked away or replaced.
    bool countsDown() const { return seconds > 0; }
    bool showsDetails() const { return !detailTarget.empty(); }
    bool hasPicture() const { return iconKind >= 1 && iconKind <= 4; }
    bool isTranslucent() const { return translucent > 0; }
    bool closesOnBodyClick() const { return closeOnClick != 0; }
    // A close, whoever asks for it, waits while the pointer is on the toast.
    bool closeMustWait(bool pointerOverToast) const { return holdWhileHovered != 0 && pointerOverToast; }
};

} // namespace tarno::notify
