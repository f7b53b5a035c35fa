#pragma once
// What the on-screen list shows and how its selection moves. The list is a
// snapshot of the clip rows taken when the overlay opens.

#include "cliplist/ClipEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarno::overlays {

// Always the last item, so the user sees where the list ends.
inline constexpr std::string_view BottomMarker = "=============底部=============";

// "ctrl+上下  可滚动列表【 <site> Tarno】"
std::string screenListHeader(std::string_view siteAddress);

// The overlay only opens when some clip has a hotkey value; a row whose
// display text is empty still counts here.
bool anyClipHasHotkey(const std::vector<cliplist::ClipEntry>& rows);

// One "hotkey text, two spaces, clip name" line per row with a display
// text, in list order, then the BottomMarker.
std::vector<std::string> screenListItems(const std::vector<cliplist::ClipEntry>& rows);

// scrollRequest values written by the hotkey dispatch.
enum ScrollRequest : int { ScrollNone = 0, ScrollUp = 1, ScrollDown = 2 };

// The selection after one scroll tick, or nothing when it stays. selection
// is -1 when no item is selected: Down then selects the first item, Up
// does nothing. Down stops on the last item (the BottomMarker).
std::optional<int> scrolledSelection(int scrollRequest, int selection, int itemCount);

} // namespace tarno::overlays
