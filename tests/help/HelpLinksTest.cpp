/*
 * Checks that the help links hand the shell the right address on each call, falling back to the
 * build's own addresses when none is given, and that the FAQ texts are filled in.
 */
#include "help/FaqContent.h"
#include "help/HelpLinks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarno;

namespace {

struct RecordingShell : platform::Shell {
    std::vector<std::string> opened;
    void open(const std::string& target) override { opened.push_back(target); }
};

} // namespace

TEST(HelpLinks, LinkLineIsTheSiteABlankAndTheInvitation)
{
    // The window test expects this same text on its link label, so a change of wording has to be
    // made in both places.
    EXPECT_EQ(help::faqLinkText("https://site.example"), "https://site.example 访问官网 查看完整视频教程  /  语音包下载");
}

TEST(HelpLinks, EveryVoicePackClickOpensThePageAgain)
{
    RecordingShell shell;
    help::openVoicePackPage(shell, "https://pan.example/s/abc");
    help::openVoicePackPage(shell, "https://pan.example/s/abc");
    // Two entries for two equal calls: a repeated address must not be swallowed as already open.
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://pan.example/s/abc", "https://pan.example/s/abc"}));
}

TEST(HelpLinks, DefaultsAreTheBuildAddresses)
{
    RecordingShell shell;
    help::openVoicePackPage(shell);
    help::openSite(shell);
    // The order follows the calls above, voice pack first.
    EXPECT_EQ(shell.opened, (std::vector<std::string>{build::VoicePackAddress, build::SiteAddress}));
}

TEST(FaqContent, TableAndNotesAreComplete)
{
    // The instruction picture lays them out; an empty cell would leave a hole.
    EXPECT_EQ(help::faqItems().size(), 7u);
    // The counts are fixed, but the wording is free to change as long as no question or answer is
    // empty.
    EXPECT_EQ(help::faqNotes().size(), 3u);
    for (const auto& item : help::faqItems()) {
        EXPECT_FALSE(item.question.empty());
        EXPECT_FALSE(item.answer.empty());
    }
}
