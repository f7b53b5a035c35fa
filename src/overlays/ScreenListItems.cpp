/*
 * Builds the header and lines of the on-screen list from clip rows and works out where one scroll
 * step moves the selection, without touching a window.
 */
#include "overlays/ScreenListItems.h"

namespace tarno::overlays {

std::string screenListHeader(std::string_view siteAddress)
{
    std::string header = "ctrl+上下  可滚动列表【 ";
    header += siteAddress;
    header += " Tarno】";
    return header;
}

bool anyClipHasHotkey(const std::vector<cliplist::ClipEntry>& rows)
{
    for (const auto& row : rows) {
        if (row.hotkey > 0)
            return true;
    }
    return false;
}

std::vector<std::string> screenListItems(const std::vector<cliplist::ClipEntry>& rows)
{
    std::vector<std::string> items;
    for (const auto& row : rows) {
        if (!row.hotkeyText.empty())
            items.push_back(row.hotkeyText + "  " + row.name);
    }
    items.emplace_back(BottomMarker);
    return items;
}

std::optional<int> scrolledSelection(int scrollRequest, int selection, int itemCount)
{
    if (scrollRequest == ScrollUp && selection > 0)
        return selection - 1;
    // With 4 items, 2 moves to 3 and 3 stays. No selection, -1, moves to 0, unless the list is
    // empty, where -1 < -1 fails.
    if (scrollRequest == ScrollDown && selection < itemCount - 1)
        return selection + 1;
    return std::nullopt;
}

} // namespace tarno::overlays
