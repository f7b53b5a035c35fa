#pragma once
// The names clips get in the music folder and in the list, made from file
// names as they come: UTF-8 from this system, GBK bytes from a Chinese
// Windows (a copy from an NTFS or FAT stick, an archive, an old share), or
// whatever a script or a download tool left in them.

#include <string>
#include <string_view>

namespace tarno::cliplist {

// The longest name a copy gets, in bytes: room below the file system's
// 255 for a " (2)" and for the temporary name a copy is written under.
inline constexpr std::size_t MaxStoredNameBytes = 200;

// Text fit for a window, a terminal or a line of a file: a name that is
// not UTF-8 is read as GB18030 (what Chinese Windows writes), and only bytes
// no decoding explains become U+FFFD; every C0 control, DEL and C1 control
// becomes a space.
std::string readableText(std::string_view bytes);

// The name a clip's copy gets in the music folder, one that the list file
// gives back unchanged: readableText, then "|" (the list file's field
// separator) becomes "｜" and characters the list file's code page cannot
// hold become U+FFFD. A name longer than MaxStoredNameBytes is shortened
// before its extension.
std::string storedFileName(const std::string& fileName);

// "名字 (2).mp3" for ("名字.mp3", 2): the n-th name for different clips
// that would have had the same one.
std::string numberedFileName(const std::string& name, int n);

} // namespace tarno::cliplist
