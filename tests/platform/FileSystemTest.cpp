#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace tarno;

// Every umask this program sets, seen through the C library's entry point.
// The mask belongs to the whole process: a write that sets it to 0 for a
// moment gives files made meanwhile by other threads (the audio engine, Qt)
// mode 0666.
namespace {
std::vector<mode_t> umasksSet;
}
extern "C" mode_t umask(mode_t mask)
{
    umasksSet.push_back(mask);
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

TEST(FileSystem, AtomicWriteReplacesAndLeavesNoTemporaryFiles)
{
    test::TempDir dir;
    ASSERT_TRUE(platform::writeFileAtomic(dir.file("a.txt"), "one"));
    ::chmod(dir.file("a.txt").c_str(), 0640);
    ASSERT_TRUE(platform::writeFileAtomic(dir.file("a.txt"), "two"));
    EXPECT_EQ(platform::readWholeFile(dir.file("a.txt")), "two");
    struct stat st {};
    ::stat(dir.file("a.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(FileSystem, WriteIntoMissingFolderFails)
{
    test::TempDir dir;
    EXPECT_FALSE(platform::writeFileAtomic(dir.file("missing/a.txt"), "x"));
    EXPECT_FALSE(platform::readWholeFile(dir.file("missing/a.txt")));
}

TEST(FileSystem, ReadErrorsAreNotAnEmptyFile)
{
    // Both open fine and fail at the first read.
    test::TempDir dir;
    for (const std::string& path : {dir.path(), std::string("/proc/self/mem")}) {
        SCOPED_TRACE(path);
        bool missing = true;
        EXPECT_EQ(platform::readWholeFile(path, &missing), std::nullopt);
        EXPECT_FALSE(missing);
    }
    bool missing = false;
    EXPECT_EQ(platform::readWholeFile(dir.file("nothing"), &missing), std::nullopt);
    EXPECT_TRUE(missing);
    dir.write("empty", "");
    EXPECT_EQ(platform::readWholeFile(dir.file("empty")), "");
}

TEST(FileSystem, AtomicWriteLeavesTheProcessUmaskAlone)
{
    test::TempDir dir;
    const mode_t old = ::umask(027);
    umasksSet.clear();
    ASSERT_TRUE(platform::writeFileAtomic(dir.file("new.txt"), "n"));
    dir.write("kept.txt", "k");
    ::chmod(dir.file("kept.txt").c_str(), 0604);
    ASSERT_TRUE(platform::writeFileAtomic(dir.file("kept.txt"), "k2"));
    EXPECT_EQ(umasksSet, std::vector<mode_t>{});
    ::umask(old);

    struct stat st {};
    ::stat(dir.file("new.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // 0666 less the mask, as any new file
    ::stat(dir.file("kept.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
}
