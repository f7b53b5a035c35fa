#pragma once
// The life of one game-mode overlay as its "游戏模式" menu item and its
// function hotkey see it: closed, open and shown, or open but hidden by the
// hotkey. The window classes only carry out what this decides.

namespace tarno::overlays {

enum class OverlayKind : int { ScreenList = 1, Crosshair = 2 };

enum class MenuOutcome {
    Nothing,          // tick and window disagree: leave both alone
    Open,
    Close,
    HotkeyedClipHint, // the list has nothing to show: hint toast instead
};

// The menu item's rule from the tick mark and whether the window exists.
// needsHotkeyedClip/anyHotkeyedClip: the list opens only when some clip
// has a hotkey; closing never depends on that.
MenuOutcome menuOutcome(bool ticked, bool open, bool needsHotkeyedClip, bool anyHotkeyedClip);

class OverlaySwitch {
public:
    explicit OverlaySwitch(bool needsHotkeyedClip) : needsHotkeyedClip(needsHotkeyedClip) {}

    MenuOutcome menuChosen(bool anyHotkeyedClip = true) const
    {
        return menuOutcome(tick, open, needsHotkeyedClip, anyHotkeyedClip);
    }

    // The window now exists and is shown; the item is ticked.
    void opened();
    // The window is gone, whether the menu closed it or something else
    // destroyed it; the item is unticked so the menu can open it again.
    void closed();

    // The overlay's function hotkey: flips shown/hidden while the overlay is
    // open and ticked, does nothing otherwise. Returns whether it flipped.
    bool hotkeyPressed();

    // isOverlayShown: open and ticked, whether or not the hotkey hid it.
    bool isShown() const { return tick && open; }
    bool ticked() const { return tick; }
    bool isOpen() const { return open; }
    bool isVisible() const { return open && visible; }

private:
    bool needsHotkeyedClip;
    bool tick = false;
    bool open = false;
    bool visible = false;
};

} // namespace tarno::overlays
