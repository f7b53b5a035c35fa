#pragma once
// Giving clips hotkeys, removing them and moving hotkeyed clips to the top:
// the hotkey commands of the clip list's menu and the hotkey dialog's rules.
// Each works on the clip rows in list order; the caller saves the list
// afterwards and refreshes its view.

#include "cliplist/ClipEntry.h"
#include "hotkeys/KeyCode.h"
#include "notify/Toasts.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarno::hotkeys {

// The dialog's modifier list, by position.
struct ModifierChoice {
    std::string_view item;
    KeyCode modifier; // 0: none
};
inline constexpr std::array<ModifierChoice, 4> modifierChoices{{
    {"无", 0},
    {"ctrl +", key::LeftCtrl},
    {"alt +", key::LeftAlt},
    {"shift +", key::LeftShift},
}};

// The dialog's key box: the name shown and the key it stands for.
struct KeyBox {
    std::string text;
    KeyCode capturedKey = 0; // 0 when the box was emptied for a nameless key
};

// A key went down in the key box. Modifiers are chosen from the list, so
// holding one changes nothing; otherwise the box takes the key the dialog's
// device reported last.
void captureDialogKey(KeyBox& box, bool modifierHeld, KeyCode lastDialogKey);

enum class ConfirmOutcome {
    Removed,   // empty box: the row's hotkey was removed
    Assigned,  // the row got the new hotkey
    Unchanged, // no modifier position, or no such row: nothing changed
    InUse,     // some row (the edited one too) already has that hotkey
};

// "确认": on every outcome but InUse the caller saves the list and closes the
// dialog; on InUse it shows hotkeyInUseToast and keeps the dialog open.
ConfirmOutcome confirmHotkey(std::vector<cliplist::ClipEntry>& rows, int editedRow, const KeyBox& box,
                             int modifierPosition);

int showHotkeyInUseToast(notify::Toasts& toasts);

// "删除快捷键". false: no such row.
bool removeHotkey(std::vector<cliplist::ClipEntry>& rows, int row);
// "删除所有快捷键".
void removeAllHotkeys(std::vector<cliplist::ClipEntry>& rows);
// "快捷键靠前": rows with a hotkey (value > 0) first, both groups in their
// previous order; column 0 reads "1".."n"; other rows end with value 0.
// The caller clears the selection.
void hotkeysFirst(std::vector<cliplist::ClipEntry>& rows);

} // namespace tarno::hotkeys
