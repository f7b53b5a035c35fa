/*
 * Hands out views of two fixed text tables, which the instruction picture draws in array order.
 */
#include "help/FaqContent.h"

#include <array>

namespace tarno::help {

std::span<const FaqItem> faqItems()
{
    // Static storage keeps the returned span valid after the call. The array length is deduced, so
    // a new row needs no other change here.
    static constexpr std::array items{
        FaqItem{"怎么添加文件？", "把 MP3 或 WAV 文件拖到窗口上；或点“添加文件”，选择存放音频文件的文件夹导入。"},
        FaqItem{"怎么显示荧屏列表？", "先给列表里的语音设置快捷键，再点“游戏模式”选“荧屏列表”。新加快捷键后，关闭荧屏列表再打开一次。"},
        FaqItem{"游戏里看不到列表？", "把游戏设置为窗口化全屏（无边框窗口）。"},
        FaqItem{"游戏里快捷键没反应？", "以管理员身份运行本软件。管理员身份下不能拖放文件，要拖放文件请正常方式重新打开。"},
        FaqItem{"游戏怎么用上语音包？", "在系统的录音设备里，把 Tarno 虚拟声卡设为默认设备；想恢复时把原来的设备设回默认。"},
        FaqItem{"语音包和自己的声音一起用？", "打开“双声同步”。听不到自己的声音时，用它左边的按钮调节麦克风。人声可能延迟约一秒。"},
        FaqItem{"安装后电脑没声音了？", "在系统的播放设备里，把能出声的扬声器设为默认设备。"},
    };
    return items;
}

std::span<const std::string_view> faqNotes()
{
    // The length is spelled out here: a fourth note needs the 3 raised.
    static constexpr std::array<std::string_view, 3> notes{
        "1. 请先把软件从压缩包里解压出来再运行，系统自带的解压有时会出错。",
        "2. 设置好后，在聊天软件里发一条语音消息试试效果。",
        "3. 以上都以默认录音设备是 Tarno 虚拟声卡为前提；使用独立外置声卡的用户可忽略。",
    };
    return notes;
}

} // namespace tarno::help
