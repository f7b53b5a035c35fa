#pragma once
// Where the recommendation page comes from: the build setting, unless the
// user's settings file names one (an empty entry there switches the window
// off even when the build carries an address).

#include "storage/Settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarno::web {

// An address counts as empty when nothing but blanks (ASCII white space or
// the ideographic space U+3000) is left once they are all removed.
bool isBlankAddress(std::string_view address);

// The address to load, without surrounding blanks; empty when there is none.
std::string resolveRecommendAddress(const std::optional<std::string>& fromSettings, std::string_view fromBuild);

// The same, read from the settings file and the build settings.
std::string recommendAddress(const storage::Settings& settings);

} // namespace tarno::web
