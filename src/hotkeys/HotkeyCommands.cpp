/*
 * Applies the hotkey rules to a plain vector of clip rows, without touching a window or saving.
 * captureDialogKey fills the key box, and confirmHotkey turns that box and a modifier position
 * into a change of one row. A row's hotkey text and code are changed together, so that what is
 * shown matches what is acted on.
 */
#include "hotkeys/HotkeyCommands.h"

#include <algorithm>

namespace tarno::hotkeys {

void captureDialogKey(KeyBox& box, bool modifierHeld, KeyCode lastDialogKey)
{
    if (modifierHeld)
        return;
    box.capturedKey = lastDialogKey;
    box.text = keyName(lastDialogKey);
    // Clears the key too, so the box never holds a code the user can't see.
    if (box.text.empty())
        box.capturedKey = 0;
}

namespace {
bool validRow(const std::vector<cliplist::ClipEntry>& rows, int row)
{
    return row >= 0 && row < int(rows.size());
}
} // namespace

ConfirmOutcome confirmHotkey(std::vector<cliplist::ClipEntry>& rows, int editedRow, const KeyBox& box,
                             int modifierPosition)
{
    // The row may be gone (an emptied list); then there is nothing to change.
    if (!validRow(rows, editedRow))
        return ConfirmOutcome::Unchanged;
    auto& edited = rows[std::size_t(editedRow)];
    // Tested before the modifier position, so an empty box removes the hotkey whatever modifier is
    // chosen.
    if (box.text.empty()) {
        edited.hotkeyText.clear();
        edited.hotkey = 0;
        return ConfirmOutcome::Removed;
    }
    if (modifierPosition < 0 || modifierPosition >= int(modifierChoices.size()))
        return ConfirmOutcome::Unchanged;
    const ModifierChoice& choice = modifierChoices[std::size_t(modifierPosition)];
    HotkeyCode code = box.capturedKey;
    std::string text = box.text;
    if (choice.modifier != 0) {
        // The modifier goes into both the code and the text; with "无" the bare key code is used.
        code = makeHotkeyCode(choice.modifier, box.capturedKey);
        text = modifierPrefix(choice.modifier) + box.text;
    }
    // The edited row counts too: confirming the hotkey it already has is
    // refused like any other clash.
    if (std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.hotkey == code; }))
        return ConfirmOutcome::InUse;
    edited.hotkeyText = std::move(text);
    edited.hotkey = code;
    return ConfirmOutcome::Assigned;
}

int showHotkeyInUseToast(notify::Toasts& toasts)
{
    return toasts.ShowToast("Tarno", "该热键已被占用", "Tarno", 3, "", 0, 3, 0, 0, 0);
}

bool removeHotkey(std::vector<cliplist::ClipEntry>& rows, int row)
{
    if (!validRow(rows, row))
        return false;
    rows[std::size_t(row)].hotkeyText.clear();
    rows[std::size_t(row)].hotkey = 0;
    return true;
}

void removeAllHotkeys(std::vector<cliplist::ClipEntry>& rows)
{
    for (auto& r : rows) {
        r.hotkeyText.clear();
        r.hotkey = 0;
    }
}

void hotkeysFirst(std::vector<cliplist::ClipEntry>& rows)
{
    std::vector<cliplist::ClipEntry> listA;
    std::vector<cliplist::ClipEntry> listB;
    for (auto& r : rows) {
        if (r.hotkey > 0) {
            listA.push_back(std::move(r));
        } else {
            // Brings a negative value to 0 as well.
            r.hotkey = 0;
            listB.push_back(std::move(r));
        }
    }
    // The entries have been moved out, so the leftovers must go before the vector is refilled.
    rows.clear();
    // Rows with hotkeys 0, 65, 0, 66 come out as old rows 2, 4, 1, 3, renumbered "1" to "4".
    for (auto* part : {&listA, &listB})
        for (auto& r : *part) {
            // Taken before the push, hence the + 1.
            r.number = std::to_string(rows.size() + 1);
            rows.push_back(std::move(r));
        }
}

} // namespace tarno::hotkeys
