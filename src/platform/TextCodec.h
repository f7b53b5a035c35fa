#pragma once
// The texts of our files (INI files, the clip list, the storage notice) are in
// the code page the Windows program used: GBK. We read and write GB18030, its
// superset, so every Unicode character survives; the one place where Windows'
// GBK differs, the single byte 0x80, is read and written as € as Windows does.
//
// Both directions never fail: a byte sequence that is not valid becomes U+FFFD
// on decoding, and invalid UTF-8 becomes '?' on encoding.

#include <string>
#include <string_view>

namespace tarno::platform {

std::string encodeLocal(std::string_view utf8);
std::string decodeLocal(std::string_view local);

} // namespace tarno::platform
