/*
 * Builds a layout from three base folders and compares the derived paths with literals, once with
 * the documents folder given without its trailing slash and once with it.
 */
#include "storage/StorageLayout.h"

#include <gtest/gtest.h>

using namespace tarno;

TEST(StorageLayout, EveryFileHangsFromItsBaseFolder)
{
    // Trailing separators present or not, the paths come out the same.
    for (auto docs : {"/home/u/Documents", "/home/u/Documents/"}) {
        storage::StorageLayout l({docs, "/opt/tarno/", "/tmp"});
        EXPECT_EQ(l.settingsFile(), "/home/u/Documents/Duro.ini");
        EXPECT_EQ(l.instanceFile(), "/home/u/Documents/RURU.ini");
        EXPECT_EQ(l.musicFolder(), "/home/u/Documents/DURO/Music/");
        EXPECT_EQ(l.listFile(), "/home/u/Documents/DURO/Music/MuList.txt");
        EXPECT_EQ(l.storageReadme(), "/home/u/Documents/DURO/Music/1A此目录文件请不要随意删除！.txt");
        EXPECT_EQ(l.checkFolder(), "/home/u/Documents/TRNPZ/");
        EXPECT_EQ(l.audioStoreFolder(), "/home/u/Documents/TRNPZ/音频存储/");
        // The separator rule differs by folder: the run directory loses its trailing slash, while
        // the temporary folder gains one.
        EXPECT_EQ(l.base().runDirectory, "/opt/tarno");
        EXPECT_EQ(l.base().temporary, "/tmp/");
    }
}
