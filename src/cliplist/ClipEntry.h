#pragma once
// One row of the clip list: what the list file stores and what hotkeys,
// overlays and the player read.

#include <string>

namespace tarno::cliplist {

struct ClipEntry {
    std::string number;     // column 0 "序号": row number text, never renumbered on moves
    std::string name;       // column 1 "名称": the clip file's name with extension
    std::string hotkeyText; // column 2 "快捷键名字": display text of the hotkey, empty for none
    std::string path;       // column 3 "文件路径" (hidden): the clip file, normally in the music folder
    int hotkey = 0;         // row value: the clip's hotkey code, 0 for none

    bool operator==(const ClipEntry&) const = default;
};

} // namespace tarno::cliplist
