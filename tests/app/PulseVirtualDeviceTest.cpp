/*
 * Checks the text that sets up the virtual cable and microphone, and the parsing of what a sound
 * server says about itself, without a server or a file. The script tests add a marked block to a
 * PulseAudio start script and take it out again, and whatever the user wrote must come back byte
 * for byte. The server tests tell PulseAudio from PipeWire, pick our two modules out of a module
 * list, and check the PipeWire snippet and the folders the files go to. The device names in the
 * script, the snippet and the module list have to agree, as modules are recognised by them.
 */
#include "platform/linux/PulseVirtualDevice.h"

#include <gtest/gtest.h>

using namespace tarno::platform;
namespace pulse = tarno::platform::pulse;

TEST(PulseScript, BlockIsAddedOnceAndTakenOutByteForByte)
{
    // A missing file and an empty one are different cases: the missing one gets two opening lines
    // ahead of the block, while the empty one must become empty again once the block is gone.
    struct Case {
        const char* what;
        std::optional<std::string> before;
    } cases[] = {
        {"no file", std::nullopt},
        {"empty file", std::string()},
        {"ends with a line break", std::string(".include /etc/pulse/default.pa\nload-module module-x\n")},
        {"no final line break", std::string("load-module module-x a=1")},
        {"blank lines and CRLF", std::string("\r\n\n# mine\r\nset-default-sink s\n\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string with = pulse::scriptWithBlock(c.before);
        EXPECT_TRUE(pulse::scriptHasBlock(with));
        EXPECT_EQ(pulse::scriptWithBlock(with), with); // written once
        if (c.before) {
            // The hard case is the text with no final line break: whatever is put between that
            // last line and the block has to leave together with the block.
            EXPECT_EQ(with.substr(0, c.before->size()), *c.before); // the user's lines come first, untouched
            EXPECT_EQ(pulse::scriptWithoutBlock(with), *c.before);
        } else {
            // A new file keeps the system's devices, which a user script
            // otherwise replaces; should that include fail, the daemon must
            // still start, so .nofail comes first.
            EXPECT_EQ(with.rfind(".nofail\n.include /etc/pulse/default.pa\n", 0), 0u);
            // Removal takes out the block alone. The two opening lines stay, so the script left
            // behind still loads the system's devices.
            EXPECT_EQ(pulse::scriptWithoutBlock(with), ".nofail\n.include /etc/pulse/default.pa\n");
        }
    }
}

TEST(PulseScript, BlockLoadsBothDevicesWithoutRiskingTheDaemon)
{
    // An empty script rather than a missing one, so the .nofail found below belongs to the block
    // and not to a new file's opening lines.
    std::string block = pulse::scriptWithBlock(std::string());
    EXPECT_NE(block.find(".nofail\n"), std::string::npos);
    // The description holds spaces, so it sits in double quotes inside the single quotes of the
    // module argument.
    EXPECT_NE(block.find("load-module module-null-sink sink_name=tarno_virtual_cable rate=48000 norewinds=1 "
                         "sink_properties='device.description=\"Pellux In (Tarno Virtual Cable)\"'\n"),
              std::string::npos);
    // The microphone takes its sound from the monitor of the cable, so master must be the sink's
    // name plus ".monitor".
    EXPECT_NE(block.find("load-module module-remap-source master=tarno_virtual_cable.monitor source_name=tarno_virtual_mic "
                         "source_properties='device.description=\"Pellux Out (Tarno Virtual Microphone)\"'\n"),
              std::string::npos);
}

TEST(PulseScript, UserLinesAroundTheBlockSurviveItsRemoval)
{
    std::string with = pulse::scriptWithBlock(std::string("a\n"));
    with += "b added later\n";
    EXPECT_EQ(pulse::scriptWithoutBlock(with), "a\nb added later\n");
    // Without its end line we cannot tell our lines from the user's.
    std::string broken = with.substr(0, with.find("### Tarno virtual cable: end"));
    EXPECT_EQ(pulse::scriptWithoutBlock(broken), broken);
    EXPECT_EQ(pulse::scriptWithoutBlock("nothing of ours\n"), "nothing of ours\n");
    // A marker quoted inside a line is not ours.
    EXPECT_FALSE(pulse::scriptHasBlock("# ### Tarno virtual cable: begin (tarno --remove-virtual-device takes this block out)\n"));
}

TEST(PulseServer, KindAndModules)
{
    EXPECT_EQ(pulse::serverKindFromInfo("Server Name: pulseaudio\nServer Version: 16.1\n"), pulse::ServerKind::PulseAudio);
    // The label is translated and the value holds both names, so the kind must come from the
    // value, and PipeWire must win over PulseAudio.
    EXPECT_EQ(pulse::serverKindFromInfo("服务器名称：PulseAudio (on PipeWire 0.3.65)\n"), pulse::ServerKind::PipeWire);

    // The columns are index, module and arguments, split by tabs. Row 7 has a sink name that
    // merely starts like ours, and row 13 mentions our sink as its master, so a plain text search
    // would pick wrong rows.
    const std::string list = "0\tmodule-native-protocol-unix\tsocket=/x\t\n"
                             "7\tmodule-null-sink\tsink_name=tarno_virtual_cable_2 rate=48000\t\n"
                             "8\tmodule-null-sink\tsink_name=speakers sink_properties=x\t\n"
                             "12\tmodule-null-sink\tsink_name=tarno_virtual_cable rate=48000 norewinds=1\t\n"
                             "13\tmodule-remap-source\tmaster=tarno_virtual_cable.monitor source_name=tarno_virtual_mic\t\n";
    pulse::LoadedModules ours = pulse::findOurModules(list);
    EXPECT_EQ(ours.sink, 12);
    EXPECT_EQ(ours.source, 13);
    // The sink name is ours but the module type is not, so neither index may be set.
    ours = pulse::findOurModules("3\tmodule-remap-sink\tsink_name=tarno_virtual_cable\t\n");
    EXPECT_FALSE(ours.sink);
    EXPECT_FALSE(ours.source);
}

TEST(PulseServer, PipeWireSnippetLoadsBothDevices)
{
    const std::string snippet = pulse::pipewireSnippet();
    EXPECT_NE(snippet.find("pulse.cmd = [\n"), std::string::npos);
    // Here the arguments are themselves a quoted string, so the inner double quotes carry
    // backslashes. The nofail flag stands on the command itself.
    EXPECT_NE(snippet.find("{ cmd = \"load-module\" args = \"module-null-sink sink_name=tarno_virtual_cable rate=48000 "
                           "sink_properties='device.description=\\\"Pellux In (Tarno Virtual Cable)\\\"'\" flags = [ \"nofail\" ] }"),
              std::string::npos);
    EXPECT_NE(snippet.find("{ cmd = \"load-module\" args = \"module-remap-source master=tarno_virtual_cable.monitor "
                           "source_name=tarno_virtual_mic source_properties='device.description=\\\"Pellux Out (Tarno "
                           "Virtual Microphone)\\\"'\" flags = [ \"nofail\" ] }"),
              std::string::npos);
    // The PulseAudio script passes norewinds=1, but this snippet must not carry it.
    EXPECT_EQ(snippet.find("norewinds"), std::string::npos);
    EXPECT_EQ(pulse::pipewireSnippetPath("/h/.config"), "/h/.config/pipewire/pipewire-pulse.conf.d/tarno-virtual-cable.conf");
}

TEST(PulseServer, ConfigHomeOnlyFromAbsolutePaths)
{
    // The first argument is the home folder, the second an override that counts when it is
    // absolute. A relative override falls back to the home folder, and a relative home gives no
    // result rather than a path that depends on the working folder.
    EXPECT_EQ(pulse::configHome("/home/u", nullptr), "/home/u/.config");
    EXPECT_EQ(pulse::configHome("/home/u", "/xdg"), "/xdg");
    EXPECT_EQ(pulse::configHome("/home/u", "relative"), "/home/u/.config");
    EXPECT_EQ(pulse::configHome("", ""), std::nullopt);
    EXPECT_EQ(pulse::configHome("home", nullptr), std::nullopt);
    EXPECT_EQ(pulse::pulseScriptPath("/h/.config"), "/h/.config/pulse/default.pa");
}
