/*
 * Brings audio files into the music folder and gives each new copy a row. addFolder and addDropped
 * differ in how they find and filter names; both then go through copyIn, which derives the stored
 * name, skips a path already listed, copies the bytes and appends the row. The list is saved once
 * at the end of a run, not per file. The pump runs between files and may let other code change the
 * list, so copyIn reads the list afresh each time.
 */
#include "cliplist/ClipImporter.h"

#include "cliplist/MusicFolder.h"
#include "notify/Toasts.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "storage/StorageLayout.h"
#include "tarno/BuildSettings.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace tarno::cliplist {
namespace {

std::string fileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result keeps its dot and starts at the last one: "a.b.mp3" gives ".mp3", and a name without
// a dot gives an empty string.
std::string extensionOf(const std::string& fileName)
{
    size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

std::string storedFileName(const std::string& fileName)
{
    std::string out;
    out.reserve(fileName.size());
    for (char c : fileName) {
        if (c == '|')
            out += "｜";
        else if (c == '\r' || c == '\n')
            out += ' ';
        else
            out += c;
    }
    // The list file is GB18030 text: bytes that are not UTF-8 (a name from
    // another system's code page) and the few characters the converter
    // refuses would come back as "?" marks, and the row would lose its file.
    if (platform::decodeLocal(platform::encodeLocal(out)) == out)
        return out;
    // Only a name that fails the round trip as a whole is rebuilt, character by character, so that
    // just the parts that do not survive are replaced.
    constexpr std::string_view Replacement = "\uFFFD";
    std::string kept;
    kept.reserve(out.size());
    for (size_t i = 0; i < out.size();) {
        const size_t length = platform::utf8CharacterLength(std::string_view(out).substr(i));
        // A length of 0 is taken as one byte, which becomes one replacement mark; i therefore
        // moves on in each round and the loop ends.
        const std::string character = out.substr(i, std::max<size_t>(length, 1));
        if (length > 0 && platform::decodeLocal(platform::encodeLocal(character)) == character)
            kept += character;
        else
            kept += Replacement;
        i += character.size();
    }
    return kept;
}

bool isAcceptedDropExtension(const std::string& fileName)
{
    const std::string ext = extensionOf(fileName);
    return ext == ".Mp3" || ext == ".mp3" || ext == ".wav" || ext == ".MP3";
}

ClipImporter::ClipImporter(ClipList& l, notify::Toasts& t, const storage::StorageLayout& s)
    : list(l), toasts(t), layout(s)
{
}

void ClipImporter::runPump()
{
    if (pump)
        pump();
}

bool ClipImporter::ensureMusicFolder()
{
    std::error_code ec;
    const fs::path music = pathFromUtf8(layout.musicFolder());
    if (fs::is_directory(music, ec))
        return true;
    fs::create_directories(music, ec);
    // The folder is tested again instead of relying on ec, so one that appeared in the meantime
    // counts as success.
    return fs::is_directory(music, ec);
}

ClipImporter::Added ClipImporter::copyIn(const std::string& source, const std::string& fileName)
{
    const std::string name = storedFileName(fileName);
    const std::string target = layout.musicFolder() + name;
    // Compares the target path, not the source: two files named "a.mp3" from different folders
    // share one target, so the second is skipped and the first copy is not overwritten.
    if (list.findPath(target) >= 0)
        return Added::Duplicate;
    // A source we cannot read (gone, a folder, no permission) would become an
    // empty copy that is listed but never plays; leave it out instead.
    std::error_code ec;
    if (!fs::is_regular_file(pathFromUtf8(source), ec))
        return Added::Failed;
    auto bytes = platform::readWholeFile(source);
    if (!bytes)
        return Added::Failed;
    if (!platform::writeFileAtomic(target, *bytes))
        return Added::Failed;
    ClipEntry row;
    row.number = std::to_string(list.rowCount() + 1);
    row.name = name;
    row.path = target;
    const int index = list.appendRow(std::move(row));
    list.scrollIntoView(index);
    return Added::Yes;
}

void ClipImporter::addFolder(const std::string& folder)
{
    if (!ensureMusicFolder()) {
        toasts.ShowToast("Tarno通知：", "目录创建失败！", std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1, 0, 0);
        return;
    }
    std::string source = folder;
    if (source.empty() || source.back() != '/')
        source += '/';

    for (const char* pattern : {".mp3", ".wav"}) {
        // Names are gathered before copying because the chosen folder may be the music folder
        // itself, and copyIn would then write into the directory being read.
        std::vector<std::string> names;
        std::error_code ec;
        // An error ends the walk, but the names found so far are still imported.
        for (fs::directory_iterator it(pathFromUtf8(source), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (!it->is_regular_file(typeError))
                continue;
            const std::string name = utf8FromPath(it->path().filename());
            if (equalsIgnoringAsciiCase(extensionOf(name), pattern))
                names.push_back(name);
            runPump();
        }
        for (const std::string& name : names) {
            copyIn(source + name, name);
            runPump();
        }
    }
    list.SaveClipList();
}

void ClipImporter::addDropped(const std::vector<std::string>& paths)
{
    const int total = static_cast<int>(paths.size());
    if (progress)
        progress(0, total);
    // Set by the extension alone, so a drop of clips that were all duplicates or failed to copy
    // still saves the list and shows no toast.
    bool accepted = false;
    for (int i = 0; i < total; ++i) {
        const std::string& path = paths[static_cast<size_t>(i)];
        const std::string name = fileNameOf(path);
        if (isAcceptedDropExtension(name)) {
            accepted = true;
            if (ensureMusicFolder())
                copyIn(path, name);
        }
        runPump();
        if (progress)
            progress(i + 1, total);
    }
    if (accepted)
        list.SaveClipList();
    else
        toasts.ShowToast("Tarno通知：", "请添加MP3音频文件！ 不是文件夹 是后缀为 [.mp3] [.wav] 的音频文件！",
                         std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1, 0, 0);
}

} // namespace tarno::cliplist
