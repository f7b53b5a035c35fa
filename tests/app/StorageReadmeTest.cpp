/*
 * Checks the notice placed in the music folder: its exact GBK bytes, and the rule that writing
 * replaces an old notice but never creates the folder. The second test relies on
 * storageReadmeBytes, whose output the first one pins down.
 */
#include "app/StorageReadme.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace tarno;

TEST(StorageReadme, ExactGbkBytes)
{
    // The notice as Windows' GBK spells it, byte for byte.
    const std::string expected = "\xd6\xd8\xd2\xaa\xa3\xa1  \xb4\xcb\xc4\xbf\xc2\xbc\xce\xc4\xbc\xfe\xc7\xeb\xb2\xbb\xd2\xaa"
                                 "\xcb\xe6\xd2\xe2\xc9\xbe\xb3\xfd\xa3\xa1  \xc8\xe7\xc4\xbf\xc2\xbc\xb6\xc1\xc8\xa1\xb4\xed"
                                 "\xce\xf3\xc7\xeb\xc9\xbe\xb3\xfd\xb4\xcb\xce\xc4\xbc\xfe\xbc\xd0\xbc\xb4\xbf\xc9\xb3\xf5"
                                 "\xca\xbc\xbb\xaf\xa3\xa1 \xb9\xd9\xcd\xf8"
                                 "https://a.example QQ\xc8\xba:12345";
    EXPECT_EQ(app::storageReadmeBytes("https://a.example", "12345"), expected);
}

TEST(StorageReadme, WrittenOnlyWhereTheMusicFolderExists)
{
    test::TempDir dir;
    const std::string file = dir.file("DURO/Music/1A此目录文件请不要随意删除！.txt");
    // Without DURO/Music the call reports false and leaves no part of the path behind.
    EXPECT_FALSE(app::writeStorageReadme(file, "s", "1"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("DURO")));
    std::filesystem::create_directories(dir.file("DURO/Music"));
    // The old text is there to be replaced in full; appending to it would break the comparison
    // below.
    dir.write("DURO/Music/1A此目录文件请不要随意删除！.txt", "old and longer content");
    EXPECT_TRUE(app::writeStorageReadme(file, "s", "1"));
    EXPECT_EQ(dir.read("DURO/Music/1A此目录文件请不要随意删除！.txt"), app::storageReadmeBytes("s", "1"));
}
