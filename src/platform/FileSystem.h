#pragma once
// Whole-file reads and crash-safe writes. A write goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the target, so a
// crash or a full disk leaves either the old or the new file, never a torn one.

#include <optional>
#include <string>
#include <string_view>

namespace tarno::platform {

// nullopt when the file is missing or cannot be read to its end; `missing`,
// when given, tells those two apart.
std::optional<std::string> readWholeFile(const std::string& path, bool* missing = nullptr);

// Fails (returns false, target untouched) when the folder does not exist.
bool writeFileAtomic(const std::string& path, std::string_view bytes);

} // namespace tarno::platform
