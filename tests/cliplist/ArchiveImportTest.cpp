// Voice packs as archives: every clip inside imported as the folder would
// be, and archives that could do harm refused whole, with nothing left in
// the music folder. The archives are made with zip, 7z and tar, or, for
// RAR, for which Debian has no writer, written here.
#include "Fakes.h"
#include "cliplist/ClipImporter.h"
#include "cliplist/ClipList.h"
#include "platform/ChildProcess.h"
#include "platform/TextCodec.h"
#include "storage/StorageLayout.h"
#include "support/TempDir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>

using namespace tarno;
namespace fs = std::filesystem;

namespace {

bool run(const std::vector<std::string>& argv, const std::string& folder = {})
{
    std::vector<std::string> words = argv;
    if (!folder.empty()) // tools that take paths relative to where they run
        words.insert(words.begin(), {"env", "-C", folder});
    auto r = platform::runProgram(words, 120000);
    if (r.exitCode != 0)
        ADD_FAILURE() << argv[0] << " failed: " << r.err;
    return r.exitCode == 0;
}

std::uint32_t crc32(std::string_view bytes)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

std::string le(std::uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
}

// A RAR 4 archive of stored files (no compression), names as given (raw
// bytes, as a Chinese Windows' WinRAR writes them without its Unicode flag).
std::string rar4(const std::vector<std::pair<std::string, std::string>>& files)
{
    auto block = [](std::uint8_t type, std::uint16_t flags, std::string fields, std::string data = {}) {
        std::string body;
        body.push_back(static_cast<char>(type));
        body += le(flags, 2);
        body += le(static_cast<std::uint32_t>(7 + fields.size()), 2);
        body += fields;
        return le(crc32(body) & 0xffff, 2) + body + data;
    };
    std::string out("Rar!\x1a\x07\x00", 7);
    out += block(0x73, 0, std::string(6, '\0'));
    for (const auto& [name, data] : files) {
        std::string fields = le(static_cast<std::uint32_t>(data.size()), 4) + le(static_cast<std::uint32_t>(data.size()), 4);
        fields += '\x02'; // host: Windows
        fields += le(crc32(data), 4) + le(0x5a210000u, 4); // CRC, DOS time
        fields += '\x14';                                   // version 2.0
        fields += '\x30';                                   // stored
        fields += le(static_cast<std::uint32_t>(name.size()), 2) + le(0x20, 4) + name;
        out += block(0x74, 0x8000, fields, data); // 0x8000: a data size follows
    }
    out += block(0x7b, 0x4000, {});
    return out;
}

class ArchiveImport : public ::testing::Test {
protected:
    test::TempDir dir;
    storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
    cliplist::ClipList list{layout.listFile()};
    test::RecordingToasts toasts;
    cliplist::ClipImporter importer{list, toasts, layout};

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& r : list.rows())
            out.push_back(r.name);
        return out;
    }
    // Everything in the music folder but the list file.
    std::vector<std::string> copies() const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir.file("Documents/DURO/Music"), ec))
            if (e.path().filename() != "MuList.txt")
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // A voice pack's folder: clips in a folder and a subfolder, a text and a
    // Mac's resource forks beside them.
    void writePack(const std::string& root, bool gbkNames)
    {
        auto name = [&](const std::string& n) { return gbkNames ? platform::encodeLocal(n) : n; };
        dir.write(root + "/语音包/" + name("加油") + ".mp3", "jiayou");
        dir.write(root + "/语音包/" + name("开场") + ".WAV", "kaichang");
        dir.write(root + "/语音包/更多/" + name("哈哈") + ".MP3", "haha");
        dir.write(root + "/语音包/说明.txt", "readme");
        dir.write(root + "/__MACOSX/语音包/._" + name("加油") + ".mp3", "fork");
    }
};

} // namespace

TEST_F(ArchiveImport, PacksImportAsTheFolderTheyHold)
{
    writePack("gbk", true);
    writePack("utf8", false);
    ASSERT_TRUE(run({"zip", "-q", "-r", dir.file("pack.zip"), "语音包", "__MACOSX"}, dir.file("gbk")));
    ASSERT_TRUE(run({"7z", "a", "-bd", "-bso0", dir.file("pack.7z"), "语音包", "__MACOSX"}, dir.file("utf8")));
    ASSERT_TRUE(run({"tar", "-czf", dir.file("pack.tar.gz"), "语音包"}, dir.file("gbk")));
    ASSERT_TRUE(run({"tar", "-cJf", dir.file("pack.tar.xz"), "语音包"}, dir.file("utf8")));
    dir.write("pack.rar", rar4({{platform::encodeLocal("语音包\\加油") + ".mp3", "jiayou"},
                                {platform::encodeLocal("语音包\\开场") + ".WAV", "kaichang"},
                                {platform::encodeLocal("语音包\\更多\\哈哈") + ".MP3", "haha"},
                                {platform::encodeLocal("语音包\\说明.txt"), "readme"}}));
    enum class Way { Import, Drop, Add };
    struct Case {
        const char* archive;
        Way way;
    } cases[] = {
        {"pack.zip", Way::Drop}, {"pack.7z", Way::Import},   {"pack.tar.gz", Way::Add},
        {"pack.tar.xz", Way::Drop}, {"pack.rar", Way::Drop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        list.deleteAllRows();
        fs::remove_all(dir.file("Documents"));
        const std::string archive = dir.file(c.archive);
        std::vector<std::string> lines;
        if (c.way == Way::Import)
            importer.addFolder(archive);
        else if (c.way == Way::Drop)
            importer.addDropped({archive});
        else
            EXPECT_TRUE(importer.addPaths({archive}, [&](const std::string& l) { lines.push_back(l); }).everyPathGaveAClip);

        // Every MP3 and WAV in any folder, the MP3s first; nothing else.
        std::vector<std::string> got = names();
        ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
        EXPECT_EQ(got.back(), "开场.WAV");
        std::sort(got.begin(), got.end() - 1);
        EXPECT_EQ(got, (std::vector<std::string>{"加油.mp3", "哈哈.MP3", "开场.WAV"}));
        EXPECT_EQ(dir.read("Documents/DURO/Music/加油.mp3"), "jiayou");
        EXPECT_EQ(copies(), (std::vector<std::string>{"加油.mp3", "哈哈.MP3", "开场.WAV"})) << "no staging left";
        EXPECT_TRUE(toasts.shown.empty());
        if (c.way == Way::Add) {
            EXPECT_EQ(lines.size(), 3u);
        }

        // The list reads back after a restart.
        cliplist::ClipList reloaded(layout.listFile());
        reloaded.LoadClipList();
        EXPECT_EQ(reloaded.rows().size(), 3u);

        // The same pack again adds nothing.
        importer.addDropped({archive});
        EXPECT_EQ(list.rowCount(), 3);
        EXPECT_TRUE(toasts.shown.empty());
    }
}

TEST_F(ArchiveImport, ArchivesThatCouldDoHarmAreRefusedWholeWithNothingLeft)
{
    // A good clip first in each, so that a half-done import would show.
    dir.write("src/good.mp3", "good");
    dir.write("src/bomb.wav", std::string(3 << 20, '\0'));
    dir.write("src/a.mp3", "a");
    dir.write("src/b.mp3", "b");
    dir.write("src/c.wav", "c");
    std::string noise(600000, '\0'); // does not compress: a cut goes through it
    unsigned state = 1;
    for (char& c : noise)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    dir.write("src/noise.wav", noise);
    dir.write("evil.mp3", "evil");
    fs::create_symlink("/etc/passwd", dir.file("src/link.mp3"));
    const std::string src = dir.file("src");
    run({"zip", "-q", dir.file("bomb.zip"), "good.mp3", "bomb.wav"}, src);
    // The same, with both headers saying the bomb unpacks to 1000 bytes.
    std::string lying = dir.read("bomb.zip");
    for (size_t at = lying.find("bomb.wav"); at != std::string::npos; at = lying.find("bomb.wav", at + 1)) {
        const bool central = lying.compare(at - 46, 4, "PK\x01\x02") == 0;
        const size_t sizeField = central ? at - 46 + 24 : at - 30 + 22;
        lying.replace(sizeField, 4, le(1000, 4));
    }
    dir.write("lying-bomb.zip", lying);
    run({"zip", "-q", dir.file("many.zip"), "good.mp3", "a.mp3", "b.mp3", "c.wav"}, src);
    run({"zip", "-q", dir.file("dotdot.zip"), "good.mp3", "../evil.mp3"}, src);
    run({"tar", "-P", "-cf", dir.file("absolute.tar"), "good.mp3", dir.file("evil.mp3")}, src);
    run({"zip", "-q", "-y", dir.file("symlink.zip"), "good.mp3", "link.mp3"}, src);
    run({"zip", "-q", "-P", "secret", dir.file("encrypted.zip"), "good.mp3", "a.mp3"}, src);
    run({"7z", "a", "-bd", "-bso0", "-psecret", "-mhe=on", dir.file("encrypted.7z"), "good.mp3"}, src);
    run({"zip", "-q", "-0", dir.file("whole.zip"), "good.mp3", "noise.wav", "a.mp3"}, src);
    const std::string whole = dir.read("whole.zip");
    dir.write("truncated.zip", whole.substr(0, whole.size() / 2));
    run({"tar", "-czf", dir.file("whole.tar.gz"), "good.mp3", "noise.wav"}, src);
    const std::string tgz = dir.read("whole.tar.gz");
    dir.write("truncated.tar.gz", tgz.substr(0, tgz.size() / 2));
    dir.write("text.zip", "not an archive at all\n");

    importer.archiveLimits = {3, 1 << 20}; // a bomb is what passes these
    struct Case {
        const char* archive;
        const char* toast;
    } cases[] = {
        {"bomb.zip", "压缩包解压后超过1MB，没有导入：bomb.zip"},
        {"lying-bomb.zip", "没有导入：lying-bomb.zip"},
        {"many.zip", "压缩包里的音频超过3个，没有导入：many.zip"},
        {"dotdot.zip", "压缩包里有指向外部的路径，没有导入：dotdot.zip"},
        {"absolute.tar", "压缩包里有指向外部的路径，没有导入：absolute.tar"},
        {"symlink.zip", "压缩包里有链接，没有导入：symlink.zip"},
        {"encrypted.zip", "压缩包有密码，没有导入：encrypted.zip"},
        {"encrypted.7z", "压缩包有密码，没有导入：encrypted.7z"},
        {"truncated.zip", "压缩包已损坏或不完整，没有导入：truncated.zip"},
        {"truncated.tar.gz", "压缩包已损坏或不完整，没有导入：truncated.tar.gz"},
        {"text.zip", "无法识别的压缩包，没有导入：text.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        toasts.shown.clear();
        std::vector<std::string> lines;
        const auto result = importer.addPaths({dir.file(c.archive)}, [&](const std::string& l) { lines.push_back(l); });
        EXPECT_EQ(list.rowCount(), 0);
        EXPECT_EQ(copies(), std::vector<std::string>{}) << "nothing half-written";
        ASSERT_EQ(toasts.shown.size(), 1u);
        EXPECT_NE(toasts.shown[0].body.find(c.toast), std::string::npos) << toasts.shown[0].body;
        EXPECT_FALSE(result.everyPathGaveAClip);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("skipped " + dir.file(c.archive) + ": ", 0), 0u) << lines[0];
    }
    EXPECT_FALSE(fs::exists(dir.file("Documents/DURO/evil.mp3")));

    // Within the bounds the same clips are welcome.
    importer.archiveLimits = {};
    importer.addDropped({dir.file("bomb.zip")});
    EXPECT_EQ(names(), (std::vector<std::string>{"good.mp3", "bomb.wav"}));
}

TEST_F(ArchiveImport, ArchiveWithoutClipsSaysSo)
{
    dir.write("src/readme.txt", "text");
    run({"zip", "-q", dir.file("texts.zip"), "readme.txt"}, dir.file("src"));
    importer.addDropped({dir.file("texts.zip")});
    EXPECT_EQ(list.rowCount(), 0);
    ASSERT_EQ(toasts.shown.size(), 1u);
    EXPECT_EQ(toasts.shown[0].body, "没有找到MP3或WAV音频：texts.zip");
}

TEST_F(ArchiveImport, CancelledArchiveIsTakenBackWhole)
{
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"})
        dir.write(std::string("src/") + n, n);
    run({"zip", "-q", dir.file("abc.zip"), "a.mp3", "b.mp3", "c.mp3"}, dir.file("src"));
    struct Listener : cliplist::ImportListener {
        std::atomic<bool>* cancel = nullptr;
        int added_ = 0;
        void progress(const std::string&, int n, int) override
        {
            if (n == 2)
                *cancel = true;
        }
        void added(const std::string&, const std::string&) override { ++added_; }
        void notice(const std::string&) override {}
    } listener;
    std::atomic<bool> cancel{false};
    listener.cancel = &cancel;
    cliplist::ImportJob job(layout, {}, &cancel);
    const auto result = job.run({cliplist::ImportKind::Drop, {dir.file("abc.zip")}}, listener);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(listener.added_, 0);
    EXPECT_EQ(copies(), std::vector<std::string>{});
}
