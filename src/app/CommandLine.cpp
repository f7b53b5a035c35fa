/*
 * Turns the arguments into one CommandLine value: a plain start, an action of this process, a
 * request for the running instance, or a usage error with its text. It only decides and carries
 * nothing out. Most remote options are rewritten as a request line and handed to parseRequestLine,
 * while --add builds its request directly. The help and version texts are returned as strings for
 * the caller to print.
 */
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

// Expects the arguments without the program name, since the first element is taken as the option.
// Only that one is looked up; what follows is its value, a path of --add or an error.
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
        // Everything after --add is a path, even a word with dashes: `--add --stop` asks for a
        // file called "--stop". The paths skip the request line, so spaces in them need no care.
        request.paths.assign(args.begin() + 1, args.end());
        // One empty path refuses the whole request, so no part of the others is added.
        for (const std::string& path : request.paths)
            if (path.empty())
                return usage("option '--add' needs paths that are not empty");
        return remote(std::move(request));
    }
    // Options that take a value take exactly one; the others take none.
    const bool takesValue = option == "--play" || option == "--play-row" || option == "--hotkeys";
    // The count includes the option itself, which makes args[expected] the first argument too
    // many: for `--stop now` it is 1, and args[1] is "now".
    const size_t expected = takesValue ? 2 : 1;

    using Action = CommandLine::Action;
    // Usage stands here for "not a plain action". --stop, --list and the options with a value
    // leave it so and go on to the request line below. An unknown option returns inside the chain,
    // before the counts are checked, so it is reported as unknown whatever follows it.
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

    // Past this check args[1] exists for each option that takes a value; the joining below relies
    // on that.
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
    // `--play-row 3` becomes "play-row 3". A name with spaces is a single argument, so `--play
    // "good game"` becomes "play good game", with nothing marking where the name begins but the
    // first space.
    if (takesValue)
        text += ' ' + args[1];
    ParsedRequest parsed = parseRequestLine(text);
    if (!parsed.request)
        return usage(parsed.error);
    return remote(std::move(*parsed.request));
}

// Both languages describe the same options and exit statuses, so a change to an option has to be
// made in both texts. Each ends with a line break.
std::string helpText(bool chinese)
{
    if (chinese)
        return "用法：tarno [选项]\n"
               "语音包播放器：把短音频片段播放到虚拟麦克风。\n"
               "不带选项时启动 Tarno（已有一个在运行时，询问是否关闭它）。\n"
               "\n"
               "遥控正在运行的 Tarno：\n"
               "  --play NAME               播放第一个名为 NAME 的片段（列表的“名称”一列）\n"
               "  --play-row N              播放从上往下第 N 个片段，从 1 数起\n"
               "  --stop                    停止正在播放的片段\n"
               "  --list                    列出片段：序号、名称和快捷键，以制表符分隔\n"
               "  --hotkeys on|off          打开或关闭快捷键\n"
               "  --add PATH...             把 MP3、WAV 文件、文件夹和语音包压缩包（zip、7z、rar、tar）\n"
               "                            加入列表，需要时先启动 Tarno；每加入一个片段、\n"
               "                            每跳过一个路径各输出一行\n"
               "这些命令经由 $XDG_RUNTIME_DIR/tarno-remote-control 与 Tarno 通信，最多等待 5 秒\n"
               "（--add 只等它开始答复；复制本身可以更久）。\n"
               "\n"
               "虚拟音频设备：\n"
               "  --install-virtual-device  创建虚拟扬声器和虚拟麦克风，下次登录后依然有效\n"
               "  --remove-virtual-device   再次移除它们\n"
               "\n"
               "  -h, --help                显示本帮助\n"
               "  --version                 显示版本\n"
               "\n"
               "退出状态：\n"
               "  0 完成\n"
               "  1 没有可连接的 Tarno（没有在运行，运行目录不能使用，或它没有及时应答）；\n"
               "    或虚拟设备选项失败\n"
               "  2 命令行有误，或 --add 的某个路径没有得到片段\n"
               "  3 没有这个片段\n"
               "  4 片段在列表中，但无法播放（文件不见了，或不是能识别的音频）\n";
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
           "They reach Tarno through $XDG_RUNTIME_DIR/tarno-remote-control and wait 5 seconds at most\n"
           "for its answer (--add only for the answer to begin; the copying may take longer).\n"
           "\n"
           "Virtual audio device:\n"
           "  --install-virtual-device  create the virtual speaker and microphone, also for the next login\n"
           "  --remove-virtual-device   remove them again\n"
           "\n"
           "  -h, --help                show this help\n"
           "  --version                 show the version\n"
           "\n"
           "Exit status:\n"
           "  0 done\n"
           "  1 no Tarno can be reached (none runs, the runtime folder cannot be used, or it did\n"
           "    not answer in time); or the device option failed\n"
           "  2 bad command line, or a path of --add gave no clip\n"
           "  3 no such clip\n"
           "  4 the clip is listed but cannot be played (its file is missing or not audio)\n";
}

// The values are tried in the order of precedence for locale settings, and the first one that is
// neither null nor empty decides alone: with LC_ALL=C and LANG=zh_CN.UTF-8 the help is in English.
bool helpInChinese(const char* lcAll, const char* lcMessages, const char* lang)
{
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (!value || !*value)
            continue;
        const std::string_view locale(value);
        // The language code must end after "zh": "zh", "zh_CN.UTF-8" and "zh.UTF-8" match, while a
        // longer code such as "zha" does not. The size test comes before locale[2] is read, as a
        // bare "zh" has no third character.
        return locale.starts_with("zh")
            && (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
    }
    return false;
}

std::string versionText() { return std::string("tarno ") + build::Version + '\n'; }

} // namespace tarno::app
