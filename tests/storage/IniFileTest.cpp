/*
 * Exercises IniFile, and Settings in one test, on real files in a temporary folder: finding a
 * value by section and key, replacing or adding a line in place, and failing without changing the
 * file. Several tests compare the raw bytes as well as the value read, because callers pass UTF-8
 * while the file holds the local encoding. The two failure tests do the write in a forked child,
 * so a lowered limit or a changed user ends with that process; the parent then judges the exit
 * status and the file.
 */
#include "platform/TextCodec.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

using namespace tarno;
using storage::IniFile;

class IniFileTest : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer calls it.
    test::TempDir dir;
    std::string path = dir.file("Duro.ini");
    std::string bytes() const { return dir.read("Duro.ini"); }
};

TEST_F(IniFileTest, ChineseSectionsAndKeysRoundTripAsGbk)
{
    IniFile ini(path);
    ASSERT_TRUE(ini.write("停止", "名", "CTRL+F1"));
    ASSERT_TRUE(ini.write("停止", "值", "13067"));
    ASSERT_TRUE(ini.write("音频输入", "输入设备名称", "麦克风 (Realtek)"));
    EXPECT_EQ(ini.read("停止", "名"), "CTRL+F1");
    EXPECT_EQ(ini.readInt("停止", "值"), 13067);
    EXPECT_EQ(ini.read("音频输入", "输入设备名称"), "麦克风 (Realtek)");
    EXPECT_EQ(bytes(), platform::encodeLocal("[停止]\r\n名=CTRL+F1\r\n值=13067\r\n[音频输入]\r\n输入设备名称=麦克风 (Realtek)\r\n"));
}

TEST_F(IniFileTest, AbsentFileSectionOrKeyReadsEmptyAndZero)
{
    dir.write("Duro.ini", "[停止]\r\n名=F1\r\n");
    struct Case {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
    } cases[] = {
        {"no file", dir.file("none.ini"), "停止", "名"},
        {"no section", path, "列表", "名"},
        {"no key", path, "停止", "值"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini(c.file);
        EXPECT_EQ(ini.read(c.section, c.key), "");
        EXPECT_EQ(ini.readInt(c.section, c.key), 0);
        EXPECT_FALSE(ini.find(c.section, c.key));
    }
}

TEST_F(IniFileTest, StoredZeroDiffersFromAbsent)
{
    storage::Settings settings(path);
    EXPECT_FALSE(settings.find(storage::keys::Channel));
    // A read gives 0 for a missing key too, so only find can tell a stored 0 from no entry.
    settings.setNumber(storage::keys::Channel, 0);
    ASSERT_TRUE(settings.find(storage::keys::Channel));
    EXPECT_EQ(*settings.find(storage::keys::Channel), "0");
}

// The literal is split before the 5 because a hex escape takes every hex digit that follows it.
TEST_F(IniFileTest, ReadsAFileWrittenInGbkByAnotherProgram)
{
    // "[停止]" "名=F1" "值=€5" as Windows writes them, LF-only line breaks and
    // blanks around the equals sign.
    dir.write("Duro.ini", "\x5b\xcd\xa3\xd6\xb9\x5d\n\xc3\xfb = F1\n\xd6\xb5=\x80" "5\n");
    IniFile ini(path);
    EXPECT_EQ(ini.read("停止", "名"), "F1");
    EXPECT_EQ(ini.read("停止", "值"), "€5");
}

TEST_F(IniFileTest, TextOutsideGbkSurvives)
{
    IniFile ini(path);
    const std::string value = "😀 𠀀 한국어 € ß";
    ASSERT_TRUE(ini.write("音频输入", "输入设备名称", value));
    EXPECT_EQ(ini.read("音频输入", "输入设备名称"), value);
}

TEST_F(IniFileTest, NamesMatchWithoutAsciiCaseAndWritesReplaceOnlyThatKey)
{
    dir.write("Duro.ini", "; comment\r\n[PID]\r\nother=1\r\nINT=5\r\nlast=2\r\n\r\n[Next]\r\nx=y\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInt("pid", "int"), 5);
    ASSERT_TRUE(ini.write("pid", "int", "77"));
    // The section header keeps its own spelling, but the replaced line takes the caller's: INT=5
    // becomes int=77.
    EXPECT_EQ(bytes(), "; comment\r\n[PID]\r\nother=1\r\nint=77\r\nlast=2\r\n\r\n[Next]\r\nx=y\r\n");
    ASSERT_TRUE(ini.write("PID", "new", "n"));
    // A new key goes after the section's last entry and before the blank line that separates it
    // from [Next].
    EXPECT_EQ(bytes(), "; comment\r\n[PID]\r\nother=1\r\nint=77\r\nlast=2\r\nnew=n\r\n\r\n[Next]\r\nx=y\r\n");
}

TEST_F(IniFileTest, BadInputIsReadAndKeptOnWrite)
{
    const std::string longLine(1 << 20, 'z');
    const std::string junk = "garbage without equals\r\n\xff\xfe\x81 broken bytes\r\n=no key\r\n[unclosed\r\n";
    dir.write("Duro.ini", junk + "[A]\r\nlong=" + longLine + "\r\nkeep=1\r\n[B]\r\nlast=no newline");
    IniFile ini(path);
    EXPECT_EQ(ini.read("A", "long"), longLine);
    EXPECT_EQ(ini.read("B", "last"), "no newline");
    // The last line has no line break, so one must be added first, or the result would be "last=no
    // newlineadded=1".
    ASSERT_TRUE(ini.write("B", "added", "1"));
    ASSERT_TRUE(ini.write("A", "keep", "2"));
    EXPECT_EQ(bytes(), junk + "[A]\r\nlong=" + longLine + "\r\nkeep=2\r\n[B]\r\nlast=no newline\r\nadded=1\r\n");
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFile)
{
    IniFile ini(path);
    ASSERT_TRUE(ini.write("列表", "名", std::string(2000, 'a')));
    // The new content would take 4013 bytes: 8 for the section line, 3 for the key and equals
    // sign, 4000 for the value and 2 for the line break. Every limit here is below that.
    const std::string before = bytes();
    // Let the write run out of room part-way, at several points of the file.
    for (rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(100), rlim_t(2000)}) {
        SCOPED_TRACE(limit);
        pid_t child = ::fork();
        // SIGXFSZ would kill the child by default; ignored, it lets the write report an error,
        // which becomes exit status 1.
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            bool ok = IniFile(path).write("列表", "名", std::string(4000, 'b'));
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(bytes(), before);
    }
}

TEST_F(IniFileTest, FileThatCannotBeReadIsKeptAndTheWriteFails)
{
    // Taking an unreadable file for an empty one would replace every setting
    // with the one key written.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool asNobody; // root reads every file, so the permission case drops to an ordinary user
    } cases[] = {
        {"no read permission", [&] {
             dir.write("Duro.ini", "[停止]\r\n值=112\r\n");
             ::chmod(path.c_str(), 0);
             ::chmod(dir.path().c_str(), 0777);
         }, true},
        {"reading fails", [&] {
             // A folder can be opened for reading but not read as a file, and that holds for root
             // too.
             std::filesystem::create_directory(dir.file("folder"));
             std::filesystem::create_symlink(dir.file("folder"), path);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        c.setUp();
        // Looks at the link itself, so a write that put a regular file in its place would show.
        const auto before = std::filesystem::symlink_status(path).type();
        const std::string content = c.asNobody ? bytes() : std::string();
        pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, since after setuid the process may no longer change it. Status
            // 2 marks a failed switch and fails the test.
            if (c.asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            ::_exit(IniFile(path).write("列表", "值", "113") ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
        if (c.asNobody) {
            ::chmod(path.c_str(), 0600);
            EXPECT_EQ(bytes(), content);
        }
    }
}

TEST_F(IniFileTest, LineBreaksInAValueBecomeSpaces)
{
    // A device description from the sound server could otherwise add lines
    // and whole sections to the file.
    IniFile ini(path);
    ASSERT_TRUE(ini.write("音频输入", "输入设备名称", "Mic\r\n[停止]\r\n值=65\nx\ry"));
    // Each break character becomes one space, so \r\n leaves two and a lone \n or \r leaves one.
    EXPECT_EQ(ini.read("音频输入", "输入设备名称"), "Mic  [停止]  值=65 x y");
    EXPECT_FALSE(ini.find("停止", "值"));
    EXPECT_EQ(bytes(), platform::encodeLocal("[音频输入]\r\n输入设备名称=Mic  [停止]  值=65 x y\r\n"));
}
