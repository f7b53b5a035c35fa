/*
 * Composes the link line and passes page addresses to the shell, copying each view into a
 * std::string for the call.
 */
#include "help/HelpLinks.h"

namespace tarno::help {

std::string faqLinkText(std::string_view siteAddress)
{
    return std::string(siteAddress) + " 访问官网 查看完整视频教程  /  语音包下载";
}

void openVoicePackPage(platform::Shell& shell, std::string_view address)
{
    shell.open(std::string(address));
}

void openSite(platform::Shell& shell, std::string_view address)
{
    shell.open(std::string(address));
}

} // namespace tarno::help
