#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarno;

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
