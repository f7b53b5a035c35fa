// The command line and the remote-control language, without a display, a
// socket or a running instance.
#include "app/CommandLine.h"
#include "app/RemoteCommands.h"
#include "app/RemoteRequest.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tarno;
using app::CommandLine;
using app::RemoteReply;
using app::RemoteRequest;
using Kind = RemoteRequest::Kind;

// Each line is parsed once. An accepted one is also written back with requestLine and parsed
// again, so the two functions are held to the same language; a refused one must give a reason the
// user can recognise.
TEST(RemoteRequestLine, KnownRequestsAreReadAndEverythingElseRefusedWithAReason)
{
    struct Case {
        // A std::string rather than a C string, because one case holds a zero byte in the middle,
        // given with its length of 8, and others are put together at run time.
        std::string line;
        std::optional<RemoteRequest> request;
        const char* refusal; // part of the reason, when refused
    } cases[] = {
        {"play 开场白.mp3", RemoteRequest{Kind::Play, "开场白.mp3"}, ""},
        {"play  two blanks.wav", RemoteRequest{Kind::Play, " two blanks.wav"}, ""},
        {"play-row 1", RemoteRequest{Kind::PlayRow, "", 1}, ""},
        {"play-row 2147483647", RemoteRequest{Kind::PlayRow, "", 2147483647}, ""},
        {"stop", RemoteRequest{Kind::Stop}, ""},
        {"list", RemoteRequest{Kind::List}, ""},
        {"show", RemoteRequest{Kind::Show}, ""},
        {"hotkeys on", RemoteRequest{Kind::Hotkeys, "", 0, true}, ""},
        {"hotkeys off", RemoteRequest{Kind::Hotkeys, "", 0, false}, ""},
        {"", std::nullopt, "empty"},
        {"play", std::nullopt, "clip name"},
        {"play ", std::nullopt, "clip name"},
        {"play-row 0", std::nullopt, "row number"},
        {"play-row -1", std::nullopt, "row number"},
        {"play-row +1", std::nullopt, "row number"},
        {"play-row 1x", std::nullopt, "row number"},
        {"play-row 99999999999", std::nullopt, "row number"},
        {"play-row", std::nullopt, "row number"},
        {"stop now", std::nullopt, "no argument"},
        {"list all", std::nullopt, "no argument"},
        {"show main", std::nullopt, "no argument"},
        {"hotkeys", std::nullopt, "on or off"},
        {"hotkeys ON", std::nullopt, "on or off"},
        {"PLAY a.mp3", std::nullopt, "unknown request"},
        {"quit", std::nullopt, "unknown request"},
        {"play a\tb.mp3", std::nullopt, "control character"},
        {"play a\rb", std::nullopt, "control character"},
        {std::string("play a\0b", 8), std::nullopt, "control character"},
        {"play \xC3\x28", std::nullopt, "UTF-8"},         // broken sequence
        {"play \xC0\xAF", std::nullopt, "UTF-8"},         // overlong '/'
        {"play \xED\xA0\x80", std::nullopt, "UTF-8"},     // a surrogate
        {"play \xE5\xBC", std::nullopt, "UTF-8"},         // cut short at the end
        {"play " + std::string(app::MaxRequestBytes, 'a'), std::nullopt, "longer than"},
        // Paths travel %-escaped, so any bytes a file name holds arrive.
        {"add /a/b.mp3 /c%20d/%E5%8A%A0%09%1B.zip",
         RemoteRequest{.kind = Kind::Add, .paths = {"/a/b.mp3", "/c d/\xE5\x8A\xA0\t\x1B.zip"}}, ""},
        {"add /%BC%D3%D3%CD.mp3", RemoteRequest{.kind = Kind::Add, .paths = {"/\xBC\xD3\xD3\xCD.mp3"}}, ""},
        {"add", std::nullopt, "a path"},
        {"add relative.mp3", std::nullopt, "absolute paths"},
        {"add /a  /b", std::nullopt, "absolute paths"},
        {"add /a%2", std::nullopt, "absolute paths"},
        {"add /a%00b", std::nullopt, "absolute paths"},
        {"add /a\tb", std::nullopt, "control character"},
        {"add /" + std::string(app::MaxAddRequestBytes, 'a'), std::nullopt, "longer than"},
    };
    // The blanks matter in the table: only the first one separates the word from its argument, so
    // "play  two blanks.wav" asks for a clip whose name begins with a blank. Row numbers are
    // digits only and must be from 1 to 2147483647, which is why "+1" and 99999999999 are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const app::ParsedRequest parsed = app::parseRequestLine(c.line);
        EXPECT_EQ(parsed.request, c.request);
        if (c.request) {
            // What must survive the round trip is the request, not the spelling of the line. For
            // add this covers paths with blanks, tabs, an escape character and bytes that are not
            // UTF-8.
            const std::string line = app::requestLine(*c.request);
            // requestLine ends its text with a line ending, while parseRequestLine takes the line
            // without one, so the last character is cut off first.
            EXPECT_EQ(app::parseRequestLine(line.substr(0, line.size() - 1)).request, c.request) << "round trip";
        } else {
            EXPECT_NE(parsed.error.find(c.refusal), std::string::npos) << parsed.error;
        }
    }
    // Exactly at the limit is still read.
    const std::string longest = "play " + std::string(app::MaxRequestBytes - 5, 'a');
    // "play " takes 5 bytes, so the name of MaxRequestBytes - 5 makes the line exactly
    // MaxRequestBytes long. The refused case in the table is 5 bytes over.
    EXPECT_TRUE(app::parseRequestLine(longest).request);
}

// A reply is checked in three ways: the text sent over the socket, the reply read back from that
// text, and the status the command exits with.
TEST(RemoteReplyText, RoundTripsAndGivesTheExitStatus)
{
    struct Case {
        RemoteReply reply;
        // The first line is the status word, followed by a blank and the message if there is one.
        // The reply's lines come after it, each with its own newline. The trailing tab of
        // "2\tb.wav\t" is an empty last field and has to survive.
        std::string text;
        int exitStatus;
    } cases[] = {
        {{RemoteReply::Status::Ok, "", {}}, "ok\n", 0},
        {{RemoteReply::Status::Ok, "", {"1\ta.mp3\tF1键", "2\tb.wav\t"}}, "ok\n1\ta.mp3\tF1键\n2\tb.wav\t\n", 0},
        {{RemoteReply::Status::NoSuchClip, "no clip named 'x'", {}}, "no-such-clip no clip named 'x'\n", 3},
        {{RemoteReply::Status::Refused, "empty request", {}}, "refused empty request\n", 2},
        {{RemoteReply::Status::Unplayable, "无法播放“a.mp3”", {}}, "unplayable 无法播放“a.mp3”\n", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::encodeReply(c.reply), c.text);
        EXPECT_EQ(app::decodeReply(c.text), c.reply);
        EXPECT_EQ(app::exitStatusFor(c.reply), c.exitStatus);
    }
    // Text that is not a reply must decode to nothing instead of passing for success: "ok" lacks
    // its newline, and "okay\n" merely begins with a known word.
    for (const char* foreign : {"", "ok", "HTTP/1.1 400 Bad Request\r\n", "okay\n"})
        EXPECT_FALSE(app::decodeReply(foreign)) << foreign;
}

namespace {

// A clip list of three rows and a record of what the requests did. The
// player cannot play what lies under /gone/.
struct Instance {
    // The first column differs from the position on purpose: the second row is numbered 7. Rows
    // two and three share a name but not a path, so the log shows which of them was played.
    std::vector<cliplist::ClipEntry> rows{
        {"1", "a.mp3", "F1键", "/m/a.mp3", 138},
        {"7", "same.wav", "", "/m/same1.wav", 0},
        {"3", "same.wav", "CTRL+Q", "/m/same2.wav", 13024},
        {"4", "lost.mp3", "", "/gone/lost.mp3", 0},
    };
    // The callbacks that act add their entries here in the order they are called. Reading the rows
    // adds none, so an empty log means the request changed nothing.
    std::vector<std::string> log;
    // The callbacks hold a pointer to this Instance, so it must outlive the target and must not be
    // moved or copied away while the target is in use.
    app::RemoteTarget target()
    {
        // The return type is spelled out because a lambda would otherwise return the rows by
        // value, as a copy.
        return {[this]() -> const std::vector<cliplist::ClipEntry>& { return rows; },
                [this](const cliplist::ClipEntry& row) {
                    // Logged before the outcome is decided, so a clip that cannot be played still
                    // leaves its entry. An empty string reports success; other text is the reason
                    // the user gets to see.
                    log.push_back("play " + row.path);
                    return row.path.starts_with("/gone/") ? "cannot play " + row.name : std::string();
                },
                [this] { log.push_back("stop"); },
                [this](bool on) { log.push_back(on ? "hotkeys on" : "hotkeys off"); },
                [this](const std::vector<std::string>& paths, auto line, auto done) {
                    // The paths are logged when the request comes in; the import itself is only
                    // queued, so a test can look at the state between the answer and the first
                    // report.
                    for (const std::string& p : paths)
                        log.push_back("add " + p);
                    // The closure keeps its own copies of the paths and both callbacks, because it
                    // runs after the call that passed them has returned.
                    later.push_back([paths, line, done] {
                        // One report per path, in the order given. substr(1) drops the leading
                        // slash, so "/a.mp3" is reported as "added a.mp3".
                        for (const std::string& p : paths)
                            line(p.ends_with(".mp3") ? "added " + p.substr(1) : "skipped " + p + ": not a clip");
                        // One path that is not a clip is enough to make the whole result false,
                        // even if the others were added.
                        done(std::all_of(paths.begin(), paths.end(), [](const auto& p) { return p.ends_with(".mp3"); }));
                    });
                },
                [this] { log.push_back("show"); }};
    }
    std::vector<std::function<void()>> later; // the import, run after the request was answered
};

// The connection of one request, as the server keeps it.
struct Connection : platform::RemoteAnswerLater, platform::RemoteAnswer, std::enable_shared_from_this<Connection> {
    // Collects only what is sent through the open connection. The first answer is answerRequest's
    // return value and never lands here.
    std::string sent;
    bool ended = false;
    bool open = false;
    std::shared_ptr<platform::RemoteAnswer> keepOpen() override
    {
        // Notes that the request asked for the connection to stay open, which the add test checks.
        open = true;
        // The returned pointer shares ownership of the whole Connection but points at its
        // RemoteAnswer part, so whoever holds it keeps the connection alive. shared_from_this
        // throws unless a shared_ptr already owns the object, so a Connection has to be created
        // with make_shared.
        return {shared_from_this(), static_cast<platform::RemoteAnswer*>(this)};
    }
    void send(std::string_view text) override { sent += text; }
    void end() override { ended = true; }
};

} // namespace

// An add has two phases. answerRequest returns "adding" at once, and the results follow over the
// connection when the queued import runs.
TEST(RemoteCommands, AddAnswersAtOnceAndReportsAsTheClipsComeIn)
{
    struct Case {
        const char* line;
        const char* rest; // what follows "adding"
    } cases[] = {
        {"add /a.mp3 /b.mp3", "added a.mp3\nadded b.mp3\nok\n"},
        {"add /a.mp3 /notes.txt", "added a.mp3\nskipped /notes.txt: not a clip\nrefused not every path gave a clip\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Instance instance;
        auto connection = std::make_shared<Connection>();
        // The import has not run yet at this point, so the connection is open but still empty.
        EXPECT_EQ(app::answerRequest(c.line, instance.target(), connection.get()), "adding\n");
        EXPECT_TRUE(connection->open);
        EXPECT_EQ(connection->sent, "");
        // Runs the queued imports by hand. Their reports and the closing verdict go to the
        // connection, which must then be ended: "ok" if every path gave a clip, "refused" as soon
        // as one did not, as with /notes.txt.
        for (auto& run : instance.later)
            run();
        EXPECT_EQ(connection->sent, c.rest);
        EXPECT_TRUE(connection->ended);
    }
    // Without a connection that can stay open there is no add.
    Instance instance;
    // With no connection passed there is nowhere to send later reports. The empty log shows that
    // the request is refused before the import callback is reached.
    EXPECT_EQ(app::answerRequest("add /a.mp3", instance.target()), "refused this instance cannot add clips\n");
    EXPECT_TRUE(instance.log.empty());
}

// Compares both the answer and the side effects, so a request that answers correctly but acts on
// the wrong row still fails.
TEST(RemoteCommands, CarryOutRequestsOnTheClipList)
{
    struct Case {
        const char* line;
        std::string answer;
        std::vector<std::string> log;
    } cases[] = {
        {"play a.mp3", "ok\n", {"play /m/a.mp3"}},
        {"play same.wav", "ok\n", {"play /m/same1.wav"}}, // the first of two equal names
        {"play A.MP3", "no-such-clip no clip named 'A.MP3'\n", {}},
        {"play-row 1", "ok\n", {"play /m/a.mp3"}},
        {"play-row 3", "ok\n", {"play /m/same2.wav"}}, // by position, not by the number column
        {"play-row 5", "no-such-clip no row 5; the list has 4\n", {}},
        // Listed, but the player cannot play its file: said so, not "ok".
        {"play lost.mp3", "unplayable cannot play lost.mp3\n", {"play /gone/lost.mp3"}},
        {"play-row 4", "unplayable cannot play lost.mp3\n", {"play /gone/lost.mp3"}},
        {"show", "ok\n", {"show"}},
        {"stop", "ok\n", {"stop"}},
        {"hotkeys off", "ok\n", {"hotkeys off"}},
        {"list", "ok\n1\ta.mp3\tF1键\n2\tsame.wav\t\n3\tsame.wav\tCTRL+Q\n4\tlost.mp3\t\n", {}},
        {"dance",
         "refused unknown request; known: play NAME, play-row N, stop, list, hotkeys on|off, show, add PATH...\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh instance for each case, so the log holds the effects of this request alone.
        Instance instance;
        EXPECT_EQ(app::answerRequest(c.line, instance.target()), c.answer);
        // For a name or row that is not found the expected log is empty: the player must not be
        // called at all.
        EXPECT_EQ(instance.log, c.log);
    }
    // Names from an old list file: nothing a terminal would act on, no tab
    // but the fields'.
    Instance odd;
    odd.rows = {{"1", "a\tb\x1b[2J\u009b.mp3", "F1\x07", "/m/x.mp3", 0}};
    // Control characters are replaced by one blank each. The tab, the escape and U+009B, which is
    // two bytes in UTF-8, become three blanks in the name, and the bell becomes one in the last
    // field. The harmless "[2J" stays as text.
    EXPECT_EQ(app::answerRequest("list", odd.target()), "ok\n1\ta b [2J .mp3\tF1 \n");
    Instance empty;
    empty.rows.clear();
    // An empty list is a valid answer, not an error; only asking for a row of it fails.
    EXPECT_EQ(app::answerRequest("list", empty.target()), "ok\n");
    EXPECT_EQ(app::answerRequest("play-row 1", empty.target()), "no-such-clip no row 1; the list has 0\n");
}

// Arguments are given without the program's name, so an empty list means a plain start.
TEST(CommandLineOptions, EachOptionAlone)
{
    using Action = CommandLine::Action;
    struct Case {
        // --add takes everything after it as paths, which is why "--help" ends up among them here
        // while "--version --help" is a usage error. Paths stay as typed, the relative "a.zip"
        // included, although a request line accepts absolute ones only.
        std::vector<std::string> args;
        Action action;
        std::optional<RemoteRequest> request;
        // Part of the message to look for. Left empty, it matches any text, so the cases without
        // one check the action and the request but say nothing about the message.
        const char* error = "";
    } cases[] = {
        {{}, Action::Run, {}},
        {{"--help"}, Action::Help, {}},
        {{"-h"}, Action::Help, {}},
        {{"--version"}, Action::Version, {}},
        {{"--install-virtual-device"}, Action::InstallVirtualDevice, {}},
        {{"--remove-virtual-device"}, Action::RemoveVirtualDevice, {}},
        {{"--play", "a b.mp3"}, Action::Remote, RemoteRequest{Kind::Play, "a b.mp3"}},
        {{"--play-row", "2"}, Action::Remote, RemoteRequest{Kind::PlayRow, "", 2}},
        {{"--stop"}, Action::Remote, RemoteRequest{Kind::Stop}},
        {{"--list"}, Action::Remote, RemoteRequest{Kind::List}},
        {{"--hotkeys", "off"}, Action::Remote, RemoteRequest{Kind::Hotkeys, "", 0, false}},
        {{"--add"}, Action::Run, {}}, // what the menu entry runs
        {{"--add", "a.zip", "/b c/", "--help"}, Action::Remote,
         RemoteRequest{.kind = Kind::Add, .paths = {"a.zip", "/b c/", "--help"}}},
        {{"--add", ""}, Action::Usage, {}, "not empty"},
        {{"--bogus"}, Action::Usage, {}, "unknown option '--bogus'"},
        {{"play"}, Action::Usage, {}, "unknown option 'play'"},
        {{"--play"}, Action::Usage, {}, "needs a value"},
        {{"--play", ""}, Action::Usage, {}, "clip name"},
        {{"--play-row", "zero"}, Action::Usage, {}, "row number"},
        {{"--hotkeys", "maybe"}, Action::Usage, {}, "on or off"},
        {{"--version", "--help"}, Action::Usage, {}, "unexpected argument '--help'"},
        {{"--stop", "x"}, Action::Usage, {}, "unexpected argument 'x'"},
        {{"--play", "a", "b"}, Action::Usage, {}, "unexpected argument 'b'"},
        {{"--play", "a\nb"}, Action::Usage, {}, "control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        const CommandLine line = app::parseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        // The request is compared only where the case names one; for the other actions its content
        // is left open.
        if (c.request) {
            EXPECT_EQ(line.request, *c.request);
        }
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
}

TEST(CommandLineHelp, SpeaksChineseUnderAChineseLocaleAndNamesEveryOptionAndStatusEitherWay)
{
    // nullptr stands for a variable that is not set and "" for one that is set but empty. Both are
    // passed over in favour of the next.
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool chinese;
    } cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", true},
        {"", "", "zh_TW.UTF-8", true}, // empty ones do not count
        {nullptr, "zh_CN.GB18030", "en_US.UTF-8", true},
        {"zh_HK", nullptr, "C", true},
        {"zh", nullptr, nullptr, true},
        {"C", nullptr, "zh_CN.UTF-8", false}, // LC_ALL decides
        {nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", false},
        {nullptr, nullptr, "zhx_XX", false},
        {nullptr, nullptr, "de_DE.UTF-8", false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // Unset variables are shown as "-", because a std::string must not be made from a null
        // pointer.
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " "
                     + (c.lang ? c.lang : "-"));
        // The values are passed in, so the test need not touch the environment. The first
        // non-empty one of LC_ALL, LC_MESSAGES and LANG decides alone: "C" in LC_ALL gives English
        // even with LANG=zh_CN.UTF-8. The language code has to be exactly "zh", so "zhx_XX" does
        // not count.
        EXPECT_EQ(app::helpInChinese(c.lcAll, c.lcMessages, c.lang), c.chinese);
    }
    const std::string english = app::helpText(false);
    const std::string chinese = app::helpText(true);
    EXPECT_NE(english.find("Usage: tarno"), std::string::npos);
    EXPECT_NE(chinese.find("用法：tarno"), std::string::npos);
    EXPECT_NE(english, chinese);
    // The spelling of options and their placeholders is the same in both languages. The blanks
    // around 4 make it stand as a word of its own; it is the exit status of an unplayable clip.
    for (const char* part : {"--play NAME", "--play-row N", "--stop", "--list", "--hotkeys on|off", "--add PATH...",
                             "--install-virtual-device", "--remove-virtual-device", "-h, --help", "--version",
                             "XDG_RUNTIME_DIR", " 4 "}) {
        SCOPED_TRACE(part);
        EXPECT_NE(english.find(part), std::string::npos);
        EXPECT_NE(chinese.find(part), std::string::npos);
    }
}
