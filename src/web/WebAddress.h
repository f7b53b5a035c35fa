#pragma once
// Which texts a web page may hand to the desktop's opener. A page is foreign
// content: letting it open a local file or a program path would let it start
// programs on the user's machine, so only plain web addresses pass.

#include <string_view>

namespace tarno::web {

// True for "http://" or "https://" (any letter case) followed by a host, with
// no blank or control character anywhere in the text.
bool isWebAddress(std::string_view text);

} // namespace tarno::web
