#pragma once
// The help addresses of the main window and the FAQ window. Each goes to the
// desktop's opener; whether a browser shows it is not examined, and nothing
// is remembered, so every click opens the page again.

#include "platform/Shell.h"
#include "tarno/BuildSettings.h"

#include <string>
#include <string_view>

namespace tarno::help {

// The FAQ window's link line: the site, a blank, then the invitation.
std::string faqLinkText(std::string_view siteAddress = build::SiteAddress);

// "语音包下载" of the main window.
void openVoicePackPage(platform::Shell& shell, std::string_view address = build::VoicePackAddress);

// The link line of the FAQ window.
void openSite(platform::Shell& shell, std::string_view address = build::SiteAddress);

} // namespace tarno::help
