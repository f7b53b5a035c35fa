#pragma once
// Which texts a web page may hand to the desktop's opener. A page is foreign
// content: letting it open a local file or a program path would let it start
// programs on the user's machine, so only plain web addresses pass.

#include "platform/Shell.h"

#include <string>
#include <string_view>

namespace tarno::web {

// True for "http://" or "https://" (any letter case) followed by a host name
// or an IP address and an optional port, in UTF-8 without any blank or
// control character (Unicode's included).
bool isWebAddress(std::string_view text);

// A web address as a strict reader takes it: every character that may not
// stand in an address as it is is percent-encoded ("|" becomes "%7C", a "%"
// without two hex digits "%25"); the host stays as written.
std::string encodeWebAddress(std::string_view text);

// Hands `text` to the opener when it is a web address; false when refused.
bool openWebAddress(platform::Shell& shell, std::string_view text);

} // namespace tarno::web
