#include "overlays/OverlaySwitch.h"

namespace tarno::overlays {

MenuOutcome menuOutcome(bool ticked, bool open, bool needsHotkeyedClip, bool anyHotkeyedClip)
{
    if (ticked && open)
        return MenuOutcome::Close;
    if (ticked || open)
        return MenuOutcome::Nothing;
    // The hint says hotkeys are needed to open the list, so it is only
    // given when opening; an open list can always be closed.
    if (needsHotkeyedClip && !anyHotkeyedClip)
        return MenuOutcome::HotkeyedClipHint;
    return MenuOutcome::Open;
}

void OverlaySwitch::opened()
{
    tick = true;
    open = true;
    visible = true;
}

void OverlaySwitch::closed()
{
    tick = false;
    open = false;
    visible = false;
}

bool OverlaySwitch::hotkeyPressed()
{
    if (!isShown())
        return false;
    visible = !visible;
    return true;
}

} // namespace tarno::overlays
