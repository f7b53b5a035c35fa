#pragma once
// Every stored setting in one table: which file, section and key, and what an
// absent value means. Code reads and writes settings only through these.

#include <string_view>

namespace tarno::storage {

struct SettingKey {
    std::string_view section;
    std::string_view key;
};

namespace keys {

// Settings file ("Duro.ini").
// Function hotkeys: "名" is the display text, "值" the decimal hotkey code
// (absent or empty: no hotkey).
inline constexpr SettingKey StopName{"停止", "名"};
inline constexpr SettingKey StopValue{"停止", "值"};
inline constexpr SettingKey CrosshairName{"准心", "名"};
inline constexpr SettingKey CrosshairValue{"准心", "值"};
inline constexpr SettingKey ListName{"列表", "名"};
inline constexpr SettingKey ListValue{"列表", "值"};
// Colours are Windows colour references (0x00BBGGRR); 0 or less: keep the
// overlay's own colour.
inline constexpr SettingKey ListColour{"列表", "色"};
inline constexpr SettingKey CrosshairColour{"准心", "色"};
// Microphone chosen in the wizard; empty name: search by name, else the wizard.
inline constexpr SettingKey InputDeviceName{"音频输入", "输入设备名称"};
inline constexpr SettingKey InputDeviceNumber{"音频输入", "输入设备号"};
// How the microphone reaches the virtual device: "分段" in chunks of 0.37 s
// (the old way); absent or anything else live, in pieces of 5 ms.
inline constexpr SettingKey PassthroughMode{"音频输入", "直通方式"};
// 0-based position in the output channel list; absent (not "0"): prefer the
// device whose name contains "Tarno".
inline constexpr SettingKey Channel{"通道", "号"};
// Page of the recommendation window; present (even empty) it replaces the
// build's address, so a user can switch the window on or off.
inline constexpr SettingKey RecommendAddress{"推荐", "地址"};
// Folder of the last "添加文件" import, where the folder chooser opens next;
// absent or no longer a folder: the home folder.
inline constexpr SettingKey LastImportFolder{"导入", "目录"};
// Where the user left the main window: the top-left corner of its client
// area (inside the frame), "x,y" in screen pixels; absent or off every
// screen: the window manager's choice.
inline constexpr SettingKey MainWindowPlace{"主窗口", "位置"};
// Push-to-talk: the key Tarno holds down while a clip plays, shown as "名",
// its key code in "值" (absent or empty: off); how long before the clip it
// goes down and after the clip it goes up, in ms (absent: 60 and 250).
inline constexpr SettingKey TalkKeyName{"按键说话", "名"};
inline constexpr SettingKey TalkKeyValue{"按键说话", "值"};
inline constexpr SettingKey TalkKeyLead{"按键说话", "提前毫秒"};
inline constexpr SettingKey TalkKeyTail{"按键说话", "延后毫秒"};
// 1: a clip hotkey fires as its key goes down; absent or 0: once it has been
// held for a poll period.
inline constexpr SettingKey InstantHotkeys{"快捷键", "即时"};
// Every clip at one loudness: "1" or absent on, "0" off; the loudness
// aimed at in LUFS, -30..-10 (absent: -18).
inline constexpr SettingKey LoudnessOn{"响度", "均衡"};
inline constexpr SettingKey LoudnessTarget{"响度", "目标"};
// A clip starts with its sound and ends after it: "1" or absent on, "0" off.
inline constexpr SettingKey SkipSilence{"响度", "跳过静音"};

// Instance file ("RURU.ini"): process id of the running instance, absent = 0.
inline constexpr SettingKey InstancePid{"PID", "int"};

} // namespace keys
} // namespace tarno::storage
