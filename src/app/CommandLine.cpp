#include "app/CommandLine.h"

#include "tarno/BuildSettings.h"

namespace tarno::app {
namespace {

CommandLine usage(std::string error)
{
    CommandLine line;
    line.action = CommandLine::Action::Usage;
    line.error = std::move(error);
    return line;
}

CommandLine remote(RemoteRequest request)
{
    CommandLine line;
    line.action = CommandLine::Action::Remote;
    line.request = std::move(request);
    return line;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    if (args.empty())
        return {};
    const std::string& option = args.front();
    // `tarno --add PATH...`, what "Open with" runs: without a path, a plain start.
    if (option == "--add") {
        if (args.size() == 1)
            return {};
        RemoteRequest request;
        request.kind = RemoteRequest::Kind::Add;
        request.paths.assign(args.begin() + 1, args.end());
        for (const std::string& path : request.paths)
            if (path.empty())
                return usage("option '--add' needs paths that are not empty");
        return remote(std::move(request));
    }
    // Options that take a value take exactly one; the others take none.
    const bool takesValue = option == "--play" || option == "--play-row" || option == "--hotkeys";
    const size_t expected = takesValue ? 2 : 1;

    using Action = CommandLine::Action;
    Action plain = Action::Usage;
    if (option == "--help" || option == "-h")
        plain = Action::Help;
    else if (option == "--version")
        plain = Action::Version;
    else if (option == "--install-virtual-device")
        plain = Action::InstallVirtualDevice;
    else if (option == "--remove-virtual-device")
        plain = Action::RemoveVirtualDevice;
    else if (option != "--stop" && option != "--list" && !takesValue)
        return usage("unknown option '" + option + "'");

    if (args.size() < expected)
        return usage("option '" + option + "' needs a value");
    if (args.size() > expected)
        return usage("unexpected argument '" + args[expected] + "'");

    if (plain != Action::Usage) {
        CommandLine line;
        line.action = plain;
        return line;
    }
    // The value is checked by the same rules the instance applies, so a bad
    // one is reported here, with the usage status, without a round trip.
    std::string text = option.substr(2);
    if (takesValue)
        text += ' ' + args[1];
    ParsedRequest parsed = parseRequestLine(text);
    if (!parsed.request)
        return usage(parsed.error);
    return remote(std::move(*parsed.request));
}

std::string helpText()
{
    return "Usage: tarno [OPTION]\n"
           "Voice-pack player: plays short clips into a virtual microphone.\n"
           "Without an option, starts Tarno (or offers to close the one already running).\n"
           "\n"
           "Remote control of the running Tarno:\n"
           "  --play NAME               play the first clip named NAME (the list's 名称 column)\n"
           "  --play-row N              play the N-th clip from the top, counting from 1\n"
           "  --stop                    stop the clip that plays\n"
           "  --list                    print the clips: position, name and hotkey, tab-separated\n"
           "  --hotkeys on|off          switch the hotkeys on or off\n"
           "  --add PATH...             add MP3 and WAV files, folders and voice-pack archives\n"
           "                            (zip, 7z, rar, tar) to the list, starting Tarno if need be;\n"
           "                            prints a line for each clip added and each path skipped\n"
           "\n"
           "Virtual audio device:\n"
           "  --install-virtual-device  create the virtual speaker and microphone, also for the next login\n"
           "  --remove-virtual-device   remove them again\n"
           "\n"
           "  -h, --help                show this help\n"
           "  --version                 show the version\n"
           "\n"
           "Exit status: 0 done; 1 no Tarno is running (or the device option failed);\n"
           "2 bad command line, or a path of --add gave no clip; 3 no such clip.\n";
}

std::string versionText() { return std::string("tarno ") + build::Version + '\n'; }

} // namespace tarno::app
