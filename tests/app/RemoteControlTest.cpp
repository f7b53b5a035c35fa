// Tarno's command line and remote control, through the real executable in
// the test session: options that answer without starting anything, clips
// played in the running instance by command while another program has the
// focus, the exit statuses, and the program's ends that a user can see.
#include "TarnoWithClips.h"
#include "audio/LoudnessCache.h"
#include "platform/Loudness.h"
#include "platform/RemoteControl.h"
#include "support/FocusWindow.h"
#include "support/KeyInjector.h"
#include "support/MonitorRecorder.h"
#include "support/RawKeyListener.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the built Tarno executable as a child process and judges it by what can be seen from
// outside: exit status, text output, windows, key events, files and the sound recorded at the
// virtual device. Commands go out through `tarno.run` or `platform::runProgram` and find the
// running instance by its socket in the runtime folder, so the environment given to both sides
// decides who talks to whom. For a command, status 0 is success, 1 no instance reached, 2 a bad
// command line or an added path without a clip, 3 no such clip or row, 4 a listed clip that cannot
// play. Sound checks note the recorder's position before the command and look only at samples
// after it.
extern char** environ;

using namespace tarno;
using namespace std::chrono_literals;

namespace {

// An empty `part` is found in any text, so a table row with "" demands nothing of that stream.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a HOME holds, every entry below it.
std::vector<std::string> entriesBelow(const std::string& folder)
{
    // Folders are listed as well as files, so an empty result shows that not even a directory was
    // made. The order is whatever the file system gives; the callers here only compare with an
    // empty list.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(e.path().string());
    return names;
}

// `from` is a sample index taken before the action under test, which keeps earlier sound from
// counting. The 0.1 limit sits close under the real level: a sine played at -18 LUFS on both
// channels peaks at about 0.126, so a lower target loudness would need a lower limit here.
bool heardWithin(const test::MonitorRecorder& monitor, std::size_t from, std::chrono::milliseconds limit)
{
    return test::waitFor([&] { return test::hasSound(monitor.samples(), 0.1f, from); }, limit);
}

// A second of the recording from now on, silent or not.
bool silentForASecond(test::MonitorRecorder& monitor)
{
    // The position is fixed first, then 48000 more samples must arrive. A recorder that delivers
    // too little gives false, so a stalled recording cannot pass for silence.
    const std::size_t from = monitor.size();
    if (!monitor.waitSamples(from + 48000))
        return false;
    return !test::hasSound(monitor.samples(), 0.1f, from);
}

// The structure starts zeroed and the copy stops one byte short of `sun_path`, so the path is
// ended by a zero whatever its length. With Linux's 108 bytes, at most 107 are copied.
sockaddr_un socketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
    return address;
}

// What the instance says to "list" from a process of user 65534, which
// reaches the socket itself (the folder lets it pass for the moment): empty
// when the socket or the instance turned it away.
std::string listAsAnotherUser(const std::string& runtimeFolder, const std::string& socketPath)
{
    ::chmod(runtimeFolder.c_str(), 0711);
    // Carries the instance's reply from the child, which gives up its user for good, back to the
    // test process, which keeps its own.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    // Only the child changes user. It leaves by `_exit` on each of its ways out, so it neither
    // returns into the test runner nor runs the parent's exit handlers and buffered output a
    // second time.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Groups first, then the group id, the user id last: once the user id is given up, the
        // process may no longer change the other two. Status 1 tells the parent that the change
        // itself failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        // A refused connect ends with status 0 and nothing written, which the parent reports as an
        // empty answer: turned away by the socket.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = socketAddress(socketPath);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(0);
        (void)!::write(fd, "list\n", 5);
        char buffer[512];
        pollfd p{fd, POLLIN, 0};
        // Waits up to 3 s for each piece of the answer. The loop ends when the instance closes the
        // connection, or when it stays silent that long.
        while (::poll(&p, 1, 3000) > 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            (void)!::write(pipeFds[1], buffer, static_cast<size_t>(n));
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent's copy of the write end is closed before this, or the reads below would never
    // meet the end of the pipe. Reading to the end before `waitpid` also means that the child
    // cannot block on a full pipe while the parent waits for it.
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(runtimeFolder.c_str(), 0700);
    // A failed change of user becomes a text, not "", because the caller takes an empty string as
    // proof of refusal.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "could not become the other user";
}

// A socket at `path` whose owner has stopped accepting: listening, its
// backlog full of connections nobody takes.
class StalledInstance {
public:
    // Builds the stall in two steps, listening without ever accepting and then connecting until
    // the kernel takes no more. `ok()` turns true only when a connect has failed, so a failed bind
    // or listen, or 64 connections all taken, leaves it false.
    explicit StalledInstance(const std::string& path)
    {
        const sockaddr_un address = socketAddress(path);
        server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 0) != 0)
            return;
        for (int i = 0; i < 64; ++i) {
            // Non-blocking, because a blocking connect to a Unix socket with a full backlog would
            // wait here for an accept that never comes.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                full = true;
                break;
            }
            // Kept open so that each connection goes on holding its place in the backlog until the
            // destructor.
            queued.push_back(fd);
        }
    }
    ~StalledInstance()
    {
        for (int fd : queued)
            ::close(fd);
        ::close(server);
    }
    bool ok() const { return full; }

private:
    int server = -1;
    std::vector<int> queued;
    bool full = false;
};

// A tray host on the display, so that the main window can hide in the tray.
class TrayHost {
public:
    TrayHost()
    {
        const char* argv[] = {"trayer", "--edge", "top", "--align", "right", "--width", "10", "--height", "20", nullptr};
        // `posix_spawnp` looks the program up in PATH and returns an error number. A failure
        // resets `pid` to -1, which `ready()` and the destructor both test.
        if (::posix_spawnp(&pid, "trayer", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
    }
    ~TrayHost()
    {
        // The guard matters: `kill` with -1 would signal every process this user may signal. The
        // wait afterwards reaps the child, so the next test does not meet a tray host still on its
        // way out.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // True once it owns the display's tray selection.
    bool ready() const
    {
        // Judged by whether xdotool finds a window of that class name, asked again for up to 10 s.
        // A failed spawn gives false at once.
        return pid > 0 && test::waitFor([] {
                   return platform::runProgram({"xdotool", "search", "--classname", "trayer"}, 5000).exitCode == 0;
               }, 10s);
    }

private:
    pid_t pid = -1;
};

// GoogleTest builds a new fixture object for each test, so no test sees clips, settings or a
// hotkey state left by another. A skip or a fatal failure in `SetUp` keeps the test body from
// running.
class RunningTarno : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test session's display";
        ASSERT_TRUE(tarno.ok()) << "Tarno's main window never opened";
    }
    // Constructed before `SetUp` runs, so its own `ok()` is the first point where a failed start
    // can be reported.
    test::TarnoWithClips tarno{TARNO_EXECUTABLE};
};

} // namespace

TEST(TarnoCommandLine, OptionsAnswerWithoutStartingAnythingOrWritingAFile)
{
    test::TempDir home;
    test::TempDir runtime; // nothing listens here
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // `out` and `err` are parts to be found, not whole texts. The rows fall into three groups:
    // options answered with 0, bad command lines with 2, and well-formed commands that find no
    // instance with 1.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "--play NAME", ""},
        {{"-h"}, 0, "--hotkeys on|off", ""},
        {{"--version"}, 0, "tarno 2.1\n", ""},
        {{"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        {{"-platform", "offscreen"}, 2, "", "unknown option '-platform'"},
        {{"--play"}, 2, "", "needs a value"},
        {{"--play-row", "0"}, 2, "", "row number from 1"},
        {{"--hotkeys", "maybe"}, 2, "", "on or off"},
        {{"--list", "extra"}, 2, "", "unexpected argument 'extra'"},
        {{"--play", "tone.wav"}, 1, "", "no Tarno is running"},
        {{"--play-row", "1"}, 1, "", "no Tarno is running"},
        {{"--stop"}, 1, "", "no Tarno is running"},
        {{"--list"}, 1, "", "no Tarno is running"},
        {{"--hotkeys", "on"}, 1, "", "no Tarno is running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Started through env(1) so that HOME changes for this one command and not for the test
        // process.
        std::vector<std::string> argv{"env", "HOME=" + home.path(), TARNO_EXECUTABLE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const platform::RunResult r = platform::runProgram(argv, 20000);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_TRUE(contains(r.out, c.out)) << r.out;
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
        if (c.status == 2) {
            EXPECT_LT(r.err.size(), 200u) << "a short message";
        }
    }
    // The help's language follows the locale, the launcher without Qt.
    struct Language {
        // The usual locale order is at work: LC_ALL beats LC_MESSAGES, which beats LANG, and an
        // empty value counts as unset. So `LC_ALL=C` gives English although LANG is Chinese, while
        // an empty LC_ALL lets LANG decide.
        std::vector<std::string> environment;
        const char* out;
    } languages[] = {
        {{"LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"}, "用法：tarno"},
        {{"LC_ALL=zh_TW.UTF-8", "LANG=en_US.UTF-8"}, "用法：tarno"},
        {{"LC_ALL=C", "LANG=zh_CN.UTF-8"}, "Usage: tarno"},
        {{"LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"}, "Usage: tarno"},
    };
    for (const Language& l : languages) {
        SCOPED_TRACE(l.out);
        std::vector<std::string> argv{"env", "HOME=" + home.path()};
        argv.insert(argv.end(), l.environment.begin(), l.environment.end());
        argv.insert(argv.end(), {TARNO_EXECUTABLE, "--help"});
        const platform::RunResult r = platform::runProgram(argv, 20000);
        EXPECT_EQ(r.exitCode, 0);
        // `rfind` with position 0 tries only the very start of the text, so this asks that the
        // help begins with the expected words.
        EXPECT_EQ(r.out.rfind(l.out, 0), 0u) << r.out;
    }
    // No documents, no settings, no instance file, no sound server config.
    EXPECT_EQ(entriesBelow(home.path()), std::vector<std::string>{});
    EXPECT_TRUE(test::findWindow("Tarno").empty());
}

TEST_F(RunningTarno, PlayByNameIsHeardAtTheVirtualDeviceWhileAnotherWindowHasTheFocus)
{
    test::FocusWindow game;
    ASSERT_TRUE(game.ok());
    ASSERT_TRUE(game.focus());
    // A silent second is required before the first command; without it, sound that was already
    // there could be taken for the clip.
    test::MonitorRecorder monitor(test::TarnoWithClips::VirtualSink);
    ASSERT_TRUE(monitor.waitLive());
    ASSERT_TRUE(silentForASecond(monitor));

    // Taken before the command is sent, as the clip may begin to sound before the command returns.
    std::size_t from = monitor.size();
    platform::RunResult r = tarno.run({"--play", "tone.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(heardWithin(monitor, from, 5s));
    EXPECT_TRUE(game.hasFocus());

    r = tarno.run({"--stop"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Leaves time for sound already on its way to the recorder to pass, so that the silent second
    // measures the state after the stop.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(silentForASecond(monitor)) << "the clip should have stopped";

    // By position: row 2 is the other clip.
    from = monitor.size();
    r = tarno.run({"--play-row", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(heardWithin(monitor, from, 5s));
    EXPECT_TRUE(game.hasFocus());
    // `exitStatus()` holds no value while the process runs, so false here means Tarno is still
    // alive.
    EXPECT_FALSE(tarno.process->exitStatus());
}

TEST_F(RunningTarno, ItsClipsAreMeasuredAndThenPlayAtTheTargetLoudness)
{
    // Both listed clips (1 kHz at peak 0.5: -6 LUFS) are measured in the
    // background after start, into the cache beside the list file.
    const std::string cache = tarno.home.file("Documents/DURO/Music/") + audio::LoudnessCacheName;
    // Lives outside the polling lambda so that the last successful parse can be used after the
    // wait. In the condition `count` comes before `at`, because `at` throws for a name not yet in
    // the cache.
    std::optional<audio::LoudnessEntries> entries;
    ASSERT_TRUE(test::waitFor([&] {
        entries = audio::parseLoudnessCache(tarno.home.read("Documents/DURO/Music/" + std::string(audio::LoudnessCacheName)));
        return entries && entries->size() == 2 && entries->count("tone.wav") && entries->at("tone.wav").measure
            && entries->count("other.wav") && entries->at("other.wav").measure;
    }, 20s)) << "the cache " << cache << " never held both clips' measures";
    // A sine of peak 0.5 has a mean square of 0.125, about -9 dB. Two equal channels add up to
    // 0.25, about -6 dB, which is the figure expected here.
    EXPECT_NEAR(*entries->at("tone.wav").measure->loudness, -6.0, 0.5);

    test::MonitorRecorder monitor(test::TarnoWithClips::VirtualSink);
    ASSERT_TRUE(monitor.waitLive());
    const std::size_t from = monitor.size();
    platform::RunResult r = tarno.run({"--play", "tone.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The measurement needs 52800 samples after the onset: 4800 skipped and 48000 measured. Out of
    // these 96000, the clip may therefore start up to 43200 samples, 0.9 s, after the command and
    // still give a full second.
    ASSERT_TRUE(monitor.waitSamples(from + 48000 * 2));
    auto samples = monitor.samples();
    // Ten times lower than the limit used for hearing a clip, to catch its beginning rather than
    // its first loud sample.
    auto onset = test::findOnset(samples, 0.01f, from);
    ASSERT_TRUE(onset);
    std::vector<float> stereo;
    // Skips the first 0.1 s after the onset, then takes one second, or less if the recording ends
    // sooner. Each sample is written twice because the meter is fed left and right interleaved; a
    // single channel would read 3 dB lower.
    for (std::size_t i = *onset + 4800; i < *onset + 48000 + 4800 && i < samples.size(); ++i)
        stereo.insert(stereo.end(), {samples[i], samples[i]});
    auto meter = platform::makeLoudnessMeter(48000);
    meter->add(stereo.data(), stereo.size() / 2);
    ASSERT_TRUE(meter->integrated());
    // From the measured -6 to -18 is a gain of -12 dB, about a quarter of the amplitude. A clip
    // played without that gain would miss the range by far.
    EXPECT_NEAR(*meter->integrated(), -18.0, 1.0) << "played at the default target";
    tarno.run({"--stop"});
}

TEST_F(RunningTarno, ListingMissingClipsAndRefusals)
{
    platform::RunResult r = tarno.run({"--list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The fields are row, name and hotkey, divided by tabs. A clip without a hotkey keeps the tab
    // before its empty field, so each line has the same number of fields.
    EXPECT_EQ(r.out, "1\ttone.wav\tF1键\n2\tother.wav\t\n");

    // The capitals row shows that names are matched by exact case, and row 3 is the first one past
    // the end of a list of two.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"--play", "missing.mp3"}, 3, "no clip named 'missing.mp3'"},
        {{"--play", "TONE.WAV"}, 3, "no clip named"},
        {{"--play-row", "3"}, 3, "no row 3; the list has 2"},
        // Meets neither the running instance nor its single-instance question.
        {{"--version"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        r = tarno.run(c.args);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
    }
    // The single-instance question would come in a box titled "信息：".
    EXPECT_TRUE(test::findWindow("信息：").empty());

    // A program of our own that speaks nonsense learns why it was refused.
    const std::string socket = tarno.runtimeFolder() + "/tarno-remote-control";
    // Sent straight to the socket, since the command line would not form such requests. The run of
    // 5000 letters carries no newline of its own, so the length limit has to answer without a
    // complete line.
    struct Raw {
        std::string request;
        const char* answer;
    } raws[] = {
        {"dance\n", "refused unknown request"},
        {"play a\x01.mp3\n", "refused request holds a control character"},
        {"play \xff\xfe\n", "refused request is not UTF-8"},
        {std::string(5000, 'x'), "refused request longer than"},
    };
    for (const Raw& raw : raws) {
        const platform::RemoteExchange e = platform::sendRemoteRequest(socket, raw.request, 5000);
        // A refusal still counts as answered: the outcome tells whether the exchange worked, and
        // the reply's first word tells what the instance decided.
        EXPECT_EQ(e.outcome, platform::RemoteExchange::Outcome::Answered) << e.error;
        EXPECT_EQ(e.reply.rfind(raw.answer, 0), 0u) << e.reply;
    }

    // Another user cannot reach it: the runtime folder is ours alone, and
    // past the folder the socket and the instance turn it away as well.
    if (::geteuid() == 0) {
        // Only root may become another user, so these checks are left out in an ordinary session.
        // Here the folder's permissions alone must stop the command; `listAsAnotherUser` then
        // opens the folder to test what lies behind it.
        r = platform::runProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TARNO_EXECUTABLE,
                                  "--list"},
                                 20000);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listAsAnotherUser(tarno.runtimeFolder(), socket), "");
    }
    EXPECT_FALSE(tarno.process->exitStatus());
}

TEST_F(RunningTarno, AListedClipThatCannotPlaySaysSoWithItsOwnStatus)
{
    const std::string other = tarno.home.file("Documents/DURO/Music/other.wav");
    // `spoil` changes the file just before its row runs. The rows build on each other: the first
    // removes the clip, the second writes a file of the same name that holds no audio.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* err;
    } cases[] = {
        {"file gone", [&] { std::filesystem::remove(other); }, "找不到这个文件"},
        {"not audio", [&] { tarno.home.write("Documents/DURO/Music/other.wav", "not a sound"); }, "不是能识别的音频"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const platform::RunResult r = tarno.run({"--play", "other.wav"});
        EXPECT_EQ(r.exitCode, 4) << r.err;
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
        // Asking by position must end in the same status as asking by name.
        EXPECT_EQ(tarno.run({"--play-row", "2"}).exitCode, 4);
    }
    // After four failed plays the same instance must still play and stop a good clip.
    EXPECT_EQ(tarno.run({"--play", "tone.wav"}).exitCode, 0);
    EXPECT_EQ(tarno.run({"--stop"}).exitCode, 0);
}

TEST(TarnoCommandLine, AnInstanceOutOfReachIsToldApartFromNoneAndNeverHangsTheCommand)
{
    test::TempDir home;
    test::TempDir folders;
    const std::string open = folders.file("open");
    const std::string temporary = folders.file("tmp");
    const std::string stalled = folders.file("stalled");
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0755);
    std::filesystem::create_directories(stalled);
    ::chmod(stalled.c_str(), 0700);
    std::filesystem::create_directories(temporary);
    // The folder expected under TMPDIR when there is no runtime folder, named after the user id.
    // It is deliberately not made here, since one row needs it to be missing.
    const std::string ownFallback = temporary + "/tarno-" + std::to_string(::geteuid());
    StalledInstance busy(stalled + "/tarno-remote-control");
    ASSERT_TRUE(busy.ok());

    // The order of the rows matters: "no folder of ours yet" has to run before the row whose
    // `prepare` creates that folder. There `chmod` follows `mkdir` because the umask may have
    // taken bits from the mode, and the row needs exactly 0755.
    struct Case {
        const char* name;
        std::vector<std::string> environment; // for env(1)
        std::function<void()> prepare;
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {"runtime folder open to others", {"XDG_RUNTIME_DIR=" + open}, [] {}, {"--list"},
         "cannot use the runtime folder"},
        {"runtime folder missing", {"XDG_RUNTIME_DIR=" + folders.file("gone")}, [] {}, {"--play", "a.mp3"},
         "cannot use the runtime folder"},
        {"no runtime folder, no folder of ours yet", {"-u", "XDG_RUNTIME_DIR", "TMPDIR=" + temporary}, [] {},
         {"--list"}, "no Tarno is running"},
        {"no runtime folder, ours open to others", {"-u", "XDG_RUNTIME_DIR", "TMPDIR=" + temporary},
         [&] { ::mkdir(ownFallback.c_str(), 0755); ::chmod(ownFallback.c_str(), 0755); }, {"--stop"},
         "cannot use the folder"},
        {"instance takes no connection", {"XDG_RUNTIME_DIR=" + stalled}, [] {}, {"--play", "a.mp3"}, "in time"},
        {"instance takes no connection, list", {"XDG_RUNTIME_DIR=" + stalled}, [] {}, {"--list"}, "in time"},
        {"instance takes no connection, add", {"XDG_RUNTIME_DIR=" + stalled}, [] {}, {"--add", "/nowhere.mp3"},
         "in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        std::vector<std::string> argv{"env"};
        // These words come directly after `env` because some begin with the option `-u`, and
        // env(1) takes options only before the first NAME=VALUE.
        argv.insert(argv.end(), c.environment.begin(), c.environment.end());
        argv.push_back("HOME=" + home.path());
        argv.push_back(TARNO_EXECUTABLE);
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const platform::RunResult r = platform::runProgram(argv, 20000);
        EXPECT_FALSE(r.timedOut) << "the command hung";
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
        // Claiming that nothing runs would be a wrong answer in these rows, so besides the right
        // message the wrong one must be absent.
        if (std::string(c.err) != "no Tarno is running") {
            EXPECT_FALSE(contains(r.err, "no Tarno is running")) << r.err;
        }
        // Checked inside the loop, while the folder is still untouched by the later row that makes
        // one.
        if (std::string(c.name) == "no runtime folder, no folder of ours yet") {
            EXPECT_EQ(entriesBelow(temporary), std::vector<std::string>{}) << "a client makes no folder";
        }
    }
    EXPECT_EQ(entriesBelow(home.path()), std::vector<std::string>{});
}

TEST_F(RunningTarno, HotkeySwitchByCommand)
{
    test::FocusWindow game;
    ASSERT_TRUE(game.focus());
    test::MonitorRecorder monitor(test::TarnoWithClips::VirtualSink);
    ASSERT_TRUE(monitor.waitLive());
    // F1 is the key listed for tone.wav. It is typed while the other window has the focus, so a
    // clip that sounds was started by a global hotkey.
    auto tapF1 = [] {
        test::keyDown("F1");
        std::this_thread::sleep_for(150ms);
        test::keyUp("F1");
    };

    EXPECT_EQ(tarno.run({"--hotkeys", "off"}).exitCode, 0);
    std::size_t from = monitor.size();
    tapF1();
    // Proving absence takes the full 1.5 s whenever the test passes, which is why the limit is
    // shorter than the 5 s allowed for a sound to appear.
    EXPECT_FALSE(heardWithin(monitor, from, 1500ms)) << "hotkeys are off";

    EXPECT_EQ(tarno.run({"--hotkeys", "on"}).exitCode, 0);
    from = monitor.size();
    tapF1();
    EXPECT_TRUE(heardWithin(monitor, from, 5s)) << "hotkeys are on again";
}

TEST_F(RunningTarno, AddByCommandTakesPacksWithChineseWindowsNames)
{
    // A pack unpacked from a Chinese Windows' zip: GBK bytes in its names,
    // and one name with a tab and an escape in it; another still zipped.
    test::TempDir packs;
    std::filesystem::create_directories(packs.file("folder"));
    std::filesystem::create_directories(packs.file("zipped"));
    const std::pair<const char*, double> folderClips[] = {{"加油", 500}, {"开场", 600}, {"哈哈", 800}};
    // The names are written here in UTF-8 and encoded only for the disk. The lines expected
    // further down are UTF-8 again, so the adding has to decode them.
    for (const auto& [name, hz] : folderClips)
        ASSERT_TRUE(test::makeTone(packs.file("folder/" + platform::encodeLocal(name) + ".mp3"), {0.5, hz, 0.5}));
    ASSERT_TRUE(test::makeTone(packs.file("folder/tab\tesc\x1b.wav"), {1.0, 1200, 0.5}));
    for (const char* name : {"来了", "快跑", "救命"})
        ASSERT_TRUE(test::makeTone(packs.file("zipped/" + platform::encodeLocal(name) + ".mp3"), {0.3, 900, 0.5}));
    // Zipped from inside the folder with ".", so the entries are stored with relative names and
    // without the temporary folder's path.
    ASSERT_EQ(platform::runProgram({"env", "-C", packs.file("zipped"), "zip", "-q", "-r", packs.file("pack.zip"), "."},
                                   30000)
                  .exitCode,
              0);
    packs.write("notes.txt", "not a clip");

    // Three kinds of path in one command: the good ones are added although the last is skipped,
    // and that one skip is enough to make the status 2.
    platform::RunResult r = tarno.run({"--add", packs.file("folder"), packs.file("pack.zip"), packs.file("notes.txt")});
    EXPECT_EQ(r.exitCode, 2) << "a path gave no clip: " << r.err;
    std::vector<std::string> lines;
    // Splits at each newline; text after the last one would be dropped, so a complete line must
    // end in a newline to count.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(r.out.substr(start, end - start));
    // Both lists are sorted because the order in which a folder or an archive is read is not part
    // of what is tested.
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected{"added 加油.mp3", "added 开场.mp3", "added 哈哈.mp3", "added tab esc .wav",
                                      "added 来了.mp3", "added 快跑.mp3", "added 救命.mp3",
                                      "skipped " + packs.file("notes.txt") + ": not an MP3 or WAV file, a folder or an archive"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    // Again, by a relative path: every clip is there already.
    r = platform::runProgram({"env", "-C", packs.path(), tarno.exe, "--add", "folder"}, 20000);
    // A clip that is already there is no error, unlike a path that can give none, so the status is
    // 0. The message names the full path although the command was given a relative one.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "skipped " + packs.file("folder") + ": already in the list\n");

    r = tarno.run({"--list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Two clips from the start, four from the folder and three from the archive make nine lines;
    // the second adding must not have raised the number.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 9);
    EXPECT_TRUE(contains(r.out, "\t加油.mp3\t")) << r.out;
    // The cast is needed where `char` is signed: the bytes of the Chinese names lie above 0x7f and
    // would compare as negative, hence below 0x20.
    EXPECT_TRUE(std::all_of(r.out.begin(), r.out.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f ? true : c == '\t' || c == '\n';
    })) << "no control character but the fields' tabs";

    test::MonitorRecorder monitor(test::TarnoWithClips::VirtualSink);
    ASSERT_TRUE(monitor.waitLive());
    const std::size_t from = monitor.size();
    // The clip answers to its cleaned name, in which the tab and the escape have each become a
    // space.
    r = tarno.run({"--play", "tab esc .wav"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(heardWithin(monitor, from, 5s));

    // After a restart the names read back the same.
    ASSERT_TRUE(test::requestClose(test::findWindow("QQ群")));
    // The old process must be gone before the next start, or the new one would stop at the
    // question about a running instance.
    ASSERT_TRUE(test::waitFor([&] { return tarno.process->exitStatus().has_value(); }, 10s));
    test::TarnoProcess again(tarno.exe, tarno.home.path());
    // `tarno.run` reaches whichever instance now listens, here the new process. It is asked again
    // until the listing succeeds, as the socket is not there from the first moment.
    ASSERT_TRUE(test::waitFor([&] { return tarno.run({"--list"}).exitCode == 0; }, 30s));
    EXPECT_TRUE(contains(tarno.run({"--list"}).out, "\t救命.mp3\t"));
}

TEST(TarnoCommandLine, AddStartsTarnoWhenNoneRunsThenAdds)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the test session's display";
    test::TempDir home;
    test::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    const std::string runtimeFolder = runtime.path().substr(0, runtime.path().size() - 1);
    ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    // The private sound server and its virtual device are set up before the command, because the
    // Tarno that the command starts will look for them.
    test::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ok());
    ASSERT_GE(pulse.loadNullSink(test::TarnoWithClips::VirtualSink, "Tarno_virtual"), 0);
    std::filesystem::create_directories(home.file("in"));
    ASSERT_TRUE(test::makeTone(home.file("in/clip.wav"), {0.5, 700, 0.5}));

    // As "Open with Tarno" runs it: nothing runs yet.
    platform::RunResult r =
        platform::runProgram({"env", "HOME=" + home.path(), TARNO_EXECUTABLE, "--add", home.file("in/clip.wav")}, 90000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "added clip.wav\n");

    // The Tarno it started goes on, with the clip in its list.
    r = platform::runProgram({TARNO_EXECUTABLE, "--list"}, 20000);
    EXPECT_EQ(r.out, "1\tclip.wav\t\n");
    // The started Tarno is not a child this test holds a handle for, so its process id is read
    // from the file where it records itself.
    const std::string instance = home.read("Documents/RURU.ini");
    const size_t at = instance.find("int=");
    ASSERT_NE(at, std::string::npos) << instance;
    const pid_t pid = static_cast<pid_t>(std::atoi(instance.c_str() + at + 4));
    // `atoi` gives 0 when no digits follow, and `kill` with 0 would strike the test's own process
    // group; negative numbers mean groups too, and 1 is init.
    ASSERT_GT(pid, 1);
    ::kill(pid, SIGKILL);
    // Signal 0 delivers nothing and only asks whether the process exists, which works for a
    // process that this one cannot wait for.
    EXPECT_TRUE(test::waitFor([&] { return ::kill(pid, 0) != 0; }, 10s));
}

TEST_F(RunningTarno, CloseBoxWithoutATrayEndsTheProgramAsExitDoes)
{
    const std::string window = test::findWindow("QQ群");
    ASSERT_TRUE(test::requestClose(window));
    EXPECT_TRUE(test::waitFor([&] { return tarno.process->exitStatus().has_value(); }, 10s));
    // An empty status does not equal 0, so this also fails if the program is still running.
    EXPECT_EQ(tarno.process->exitStatus(), 0);
    // Its socket went with it.
    EXPECT_EQ(tarno.run({"--list"}).exitCode, 1);
}

TEST(TarnoStart, ASecondStartAnsweredNoBringsTheFirstOnesWindowBackFromTheTray)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the test session's display";
    // Declared before Tarno so that the tray is there when the window is closed, and is taken down
    // only after Tarno has ended.
    TrayHost trayHost;
    ASSERT_TRUE(trayHost.ready()) << "no tray host";
    test::TarnoWithClips tarno{TARNO_EXECUTABLE};
    ASSERT_TRUE(tarno.ok()) << "Tarno's main window never opened";
    ASSERT_TRUE(test::requestClose(test::findWindow("QQ群")));
    ASSERT_TRUE(test::waitFor([] { return test::findWindow("QQ群").empty(); }, 10s)) << "should hide in the tray";
    // Needed beside the check above, since a program that had ended would also show no window.
    ASSERT_FALSE(tarno.process->exitStatus());

    test::TarnoProcess second(tarno.exe, tarno.home.path());
    std::string box;
    // The assignment inside the condition keeps the window's id for the focus call below; an empty
    // string means that the box is not up yet.
    ASSERT_TRUE(test::waitFor([&] { return !(box = test::findWindow("信息：")).empty(); }, 30s));
    test::focusWindow(std::stoul(box));
    test::keyDown("Escape"); // No: keep the first one
    test::keyUp("Escape");
    ASSERT_TRUE(test::waitFor([&] { return second.exitStatus().has_value(); }, 10s));
    EXPECT_EQ(second.exitStatus(), 0);
    EXPECT_TRUE(test::waitFor([] { return !test::findWindow("QQ群").empty(); }, 10s))
        << "the running Tarno's window should be back";
    EXPECT_FALSE(tarno.process->exitStatus());
}

TEST(TarnoSelfCheck, AFailureStaysUpUntilClosedThenEndsWithStatusOne)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the test session's display";
    test::TempDir home;
    test::PrivatePulse pulse;
    pulse.stop(); // no sound server at all
    test::TarnoProcess tarno(TARNO_EXECUTABLE, home.path());
    const std::string title = "Tarno_完整性检测";
    ASSERT_TRUE(test::waitFor([&] { return !test::findWindow(title).empty(); }, 20s));
    // The check runs 2 s after the window appears and fails within moments;
    // the window then waits for the user, however long that takes.
    std::this_thread::sleep_for(8s);
    // Without this, a check that closed itself would be noticed only as a missing window.
    EXPECT_FALSE(tarno.exitStatus()) << "ended without the user";
    const std::string window = test::findWindow(title);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(test::requestClose(window));
    EXPECT_TRUE(test::waitFor([&] { return tarno.exitStatus().has_value(); }, 10s));
    EXPECT_EQ(tarno.exitStatus(), 1);
}

// The talk key set in Duro.ini: the running Tarno holds it down while a
// played clip sounds and lets go when it is stopped.
TEST(RunningTarnoWithATalkKey, HoldsItWhileTheClipSoundsAndLetsGoAtTheStop)
{
    // Starts its own Tarno rather than using the fixture, because the talk key has to be in the
    // settings before the program starts.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the test session's display";
    // The kernel's code for V is 47, and X key codes lie 8 higher, so the listener watches 55.
    test::RawKeyListener listener(47 + 8); // V
    ASSERT_TRUE(listener.ok());
    test::TarnoWithClips tarno(TARNO_EXECUTABLE, "[按键说话]\r\n名=V键\r\n值=118\r\n");
    ASSERT_TRUE(tarno.ok()) << "Tarno's main window never opened";
    test::MonitorRecorder monitor(test::TarnoWithClips::VirtualSink);
    ASSERT_TRUE(monitor.waitLive());
    // The listener was up before Tarno started, so a key pressed during the start would show here.
    EXPECT_TRUE(listener.events().empty());

    const std::size_t from = monitor.size();
    ASSERT_EQ(tarno.run({"--play", "tone.wav"}).exitCode, 0);
    ASSERT_TRUE(heardWithin(monitor, from, 5s));
    auto keys = listener.events();
    // Exactly one event, a press: the key is held, not tapped or repeated. The fatal check also
    // guards the index below.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0].down);
    ASSERT_EQ(tarno.run({"--stop"}).exitCode, 0);
    // Waits for at least two events, so a surplus one does not hang the test; the exact number is
    // checked at the end, after a silent second in which a stray press could still show up.
    ASSERT_TRUE(test::waitFor([&] { return listener.events().size() >= 2; }, 2s));
    keys = listener.events();
    EXPECT_FALSE(keys[1].down);
    // What the server had queued before the stop drains first.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(silentForASecond(monitor));
    EXPECT_EQ(listener.events().size(), 2u) << "the key moved again after the stop";
}
