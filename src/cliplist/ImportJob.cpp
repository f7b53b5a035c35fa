/*
 * Imports MP3 and WAV clips from files, folders and archives into the music folder, and tells a
 * listener about progress, each added clip and whatever was skipped. `run` first classifies and
 * scans all the paths, so that the total is known, then makes the music folder, copies source by
 * source, and finally sums up reports and notices. Single files are written straight to their
 * target through an atomic file, while archives are unpacked into a staging folder and moved over
 * when complete. Both ways choose names through `place`, which reserves them in `listed`, and
 * record successes through `listCopy`.
 */
#include "cliplist/ImportJob.h"

#include "cliplist/ClipNames.h"
#include "cliplist/MusicFolder.h"
#include "platform/ArchiveReader.h"
#include "platform/FileSystem.h"
#include "storage/StorageLayout.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace tarno::cliplist {
namespace {

constexpr std::size_t CopyChunkBytes = 256 * 1024;
constexpr int MaxNumberedNames = 9999;
// Unreadable files named in one toast; more are counted.
constexpr std::size_t NamesInNotice = 5;
constexpr std::string_view StagingPrefix = ".tarno-import-";

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool endsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One trailing slash is dropped, so "/music/new/" gives "new".
std::string fileNameOf(const std::string& path)
{
    const std::string trimmed = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// ".mp3" or ".wav" in any letter case, as the folder import takes them.
bool isClipName(const std::string& name)
{
    const std::string lower = lowerAscii(name);
    return endsWith(lower, ".mp3") || endsWith(lower, ".wav");
}

bool isWavName(const std::string& name) { return endsWith(lowerAscii(name), ".wav"); }

// The four extensions a drop takes, exactly as written.
bool isDropClipName(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    return ext == ".Mp3" || ext == ".mp3" || ext == ".wav" || ext == ".MP3";
}

std::string randomSuffix()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    // The distribution includes its upper bound, and sizeof counts the closing zero byte: 36
    // letters make 37 bytes, so the last index is 35.
    std::uniform_int_distribution<size_t> pick(0, sizeof Letters - 2);
    std::string s(8, 'x');
    for (char& c : s)
        c = Letters[pick(random)];
    return s;
}

// Any error counts as "not the same", so a target that is gone or cannot be read never makes a
// clip a duplicate.
bool sameBytes(const std::string& a, const std::string& b)
{
    std::error_code ec1, ec2;
    const auto sizeA = fs::file_size(pathFromUtf8(a), ec1);
    const auto sizeB = fs::file_size(pathFromUtf8(b), ec2);
    if (ec1 || ec2 || sizeA != sizeB)
        return false;
    std::ifstream inA(pathFromUtf8(a), std::ios::binary), inB(pathFromUtf8(b), std::ios::binary);
    if (!inA || !inB)
        return false;
    std::vector<char> bufA(CopyChunkBytes), bufB(CopyChunkBytes);
    while (inA && inB) {
        inA.read(bufA.data(), static_cast<std::streamsize>(bufA.size()));
        inB.read(bufB.data(), static_cast<std::streamsize>(bufB.size()));
        // The last read usually comes up short and sets the fail bit, so the byte counts are
        // compared rather than the stream state. A file of exactly one chunk ends with a second
        // read of 0 bytes, which sets eof.
        if (inA.gcount() != inB.gcount()
            || !std::equal(bufA.begin(), bufA.begin() + inA.gcount(), bufB.begin()))
            return false;
    }
    return inA.eof() && inB.eof();
}

// An entry's path that would lead out of the folder it is unpacked into:
// absolute, a drive, or a ".." among its parts (either separator).
bool leavesItsFolder(const std::string& path)
{
    if (path.empty())
        return false;
    // Any path with a colon as its second character counts as a drive, so "C:a.mp3" is refused as
    // well as "C:\a.mp3".
    if (path.front() == '/' || path.front() == '\\' || (path.size() >= 2 && path[1] == ':'))
        return true;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find_first_of("/\\", start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only a whole part counts: "a/../b.mp3" is refused, while "a..b/c.mp3" passes.
        if (part == "..")
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// The name of an archive entry's file: after the last '/', and after the
// last '\' of the decoded name (old Windows packers used it), so a GBK
// byte 0x5C inside a character never splits a name.
std::string entryFileName(const std::string& rawPath)
{
    const size_t slash = rawPath.find_last_of('/');
    const std::string raw = slash == std::string::npos ? rawPath : rawPath.substr(slash + 1);
    std::string name = storedFileName(raw);
    const size_t backslash = name.find_last_of('\\');
    return backslash == std::string::npos ? name : name.substr(backslash + 1);
}

// Resource forks a Mac puts beside every file of a zip.
bool isMacJunk(const std::string& rawPath)
{
    const size_t slash = rawPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? rawPath : rawPath.substr(slash + 1);
    return rawPath.rfind("__MACOSX/", 0) == 0 || rawPath.find("/__MACOSX/") != std::string::npos
        || name.rfind("._", 0) == 0;
}

enum class Refusal { None, Unreadable, NotAnArchive, Encrypted, Broken, TooMany, TooBig, LeavesFolder, Link };

// The switch has no default, and a value outside the listed ones falls through to Broken, so that
// it is never taken for success.
Refusal refusalOf(platform::ArchiveError e)
{
    switch (e) {
    case platform::ArchiveError::None: return Refusal::None;
    case platform::ArchiveError::Unreadable: return Refusal::Unreadable;
    case platform::ArchiveError::NotAnArchive: return Refusal::NotAnArchive;
    case platform::ArchiveError::Encrypted: return Refusal::Encrypted;
    case platform::ArchiveError::Broken: return Refusal::Broken;
    }
    return Refusal::Broken;
}

// The toast's words and the report's for an archive not imported.
std::pair<std::string, std::string> refusalTexts(Refusal r, const ArchiveLimits& limits)
{
    const std::string clips = std::to_string(limits.clips);
    // The limit is shown in whole GB from 1 GB up and in whole MB below that: 2 << 30 bytes reads
    // "2GB", 512 << 20 reads "512MB".
    const std::string size = limits.bytes >= (std::uint64_t(1) << 30) ? std::to_string(limits.bytes >> 30) + "GB"
                                                                       : std::to_string(limits.bytes >> 20) + "MB";
    switch (r) {
    case Refusal::None:
    case Refusal::Unreadable: break;
    case Refusal::NotAnArchive: return {"无法识别的压缩包，没有导入：", "not an archive Tarno can read"};
    case Refusal::Encrypted: return {"压缩包有密码，没有导入：", "the archive is encrypted"};
    case Refusal::Broken: return {"压缩包已损坏或不完整，没有导入：", "the archive is damaged or incomplete"};
    case Refusal::TooMany:
        return {"压缩包里的音频超过" + clips + "个，没有导入：", "the archive holds more than " + clips + " clips"};
    case Refusal::TooBig:
        return {"压缩包解压后超过" + size + "，没有导入：", "the archive unpacks to more than " + size};
    case Refusal::LeavesFolder:
        return {"压缩包里有指向外部的路径，没有导入：", "the archive holds a path that leads out of its folder"};
    case Refusal::Link: return {"压缩包里有链接，没有导入：", "the archive holds a link"};
    }
    return {"无法读取，没有添加：", "cannot be read"};
}

} // namespace

// The tar forms are listed in full because a lone compressed file is not an archive here:
// "a.tar.gz" is taken, "a.gz" is not.
bool isArchiveName(const std::string& fileName)
{
    static constexpr std::array<std::string_view, 10> Endings{".zip",    ".7z",  ".rar",     ".tar",  ".tar.gz",
                                                             ".tgz",    ".tar.xz", ".txz", ".tar.bz2", ".tbz2"};
    const std::string lower = lowerAscii(fileName);
    return std::any_of(Endings.begin(), Endings.end(), [&](std::string_view e) { return endsWith(lower, e); });
}

struct ImportJob::Clip {
    std::string name;      // the name its copy wants
    std::string path;      // a file: its path
    std::string entryPath; // an archive entry: its path in the archive, as stored
    int entry = 0;         // an archive entry: its place in the archive, from 1
    bool wav = false;
    std::string staged; // an archive entry: where its bytes wait
};

// What one requested path turned out to be, and how its clips fared. Scanning fills in the kind,
// the clips and perhaps a refusal; copying then adds the counts, from which `run` words the
// reports. A refusal concerns the source as a whole, while `unreadable` counts single clips.
struct ImportJob::Source {
    enum class Kind { File, Folder, Archive, Missing, NotAClip };
    Kind kind = Kind::Missing;
    std::string path;
    std::vector<Clip> clips;
    Refusal refusal = Refusal::None;
    std::uint64_t otherBytes = 0; // an archive: what its other entries unpack to, as stated
    int added = 0;
    int duplicates = 0;
    int unreadable = 0;
};

ImportJob::ImportJob(const storage::StorageLayout& l, std::vector<std::string> rows, const std::atomic<bool>* cancel,
                     ArchiveLimits bounds)
    : layout(l), listed(rows.begin(), rows.end()), cancelFlag(cancel), limits(bounds)
{
}

ImportJob::~ImportJob() = default;

bool ImportJob::cancelled() const { return cancelFlag && cancelFlag->load(); }

// The order of the tests matters. A folder called "x.mp3" is a folder, because the directory test
// comes first. A missing path with a clip name still becomes a File, and copyFile then counts it
// as unreadable. In a drop, "x.mP3" is no clip, as only the exact spellings count there.
ImportJob::Source ImportJob::classify(const std::string& path, ImportKind kind)
{
    Source s;
    s.path = path;
    const std::string name = fileNameOf(path);
    std::error_code ec;
    const fs::file_status status = fs::status(pathFromUtf8(path), ec);
    const bool clipName = kind == ImportKind::Drop ? isDropClipName(name) : isClipName(name);
    if (fs::is_directory(status))
        s.kind = Source::Kind::Folder;
    else if (clipName)
        s.kind = Source::Kind::File; // read (or found unreadable) when copied
    else if (isArchiveName(name) && fs::exists(status))
        s.kind = Source::Kind::Archive;
    else
        s.kind = fs::exists(status) ? Source::Kind::NotAClip : Source::Kind::Missing;
    if (s.kind == Source::Kind::File)
        s.clips.push_back({storedFileName(name), path, {}, 0, isWavName(name), {}});
    return s;
}

void ImportJob::listFolder(Source& source)
{
    // Every "*.mp3" in the order the folder lists them, then every "*.wav";
    // files only, hidden ones too, no subfolders.
    std::vector<Clip> mp3, wav;
    std::error_code ec;
    std::string folder = source.path;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // An error, such as a folder that does not exist, ends the loop without throwing, and whatever
    // was listed up to then is kept.
    for (fs::directory_iterator it(pathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8FromPath(it->path().filename());
        if (!isClipName(name))
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        Clip clip{storedFileName(name), folder + name, {}, 0, isWavName(name), {}};
        (clip.wav ? wav : mp3).push_back(std::move(clip));
    }
    source.clips = std::move(mp3);
    source.clips.insert(source.clips.end(), std::make_move_iterator(wav.begin()), std::make_move_iterator(wav.end()));
}

// Reads only the entry headers and decides whether the archive may be imported at all. The clips
// go into `source` at the very end, so a refused archive has none and adds nothing to the total in
// `run`.
void ImportJob::scanArchive(Source& source)
{
    platform::ArchiveError why = platform::ArchiveError::None;
    auto reader = platform::openArchive(source.path, why);
    if (!reader) {
        source.refusal = refusalOf(why);
        return;
    }
    std::vector<Clip> mp3, wav;
    std::uint64_t stated = 0;
    int index = 0;
    while (auto entry = reader->next()) {
        // Counts every entry, skipped ones too, because copyArchive finds its clips again by this
        // number when it reads the archive a second time.
        ++index;
        // Tested before the entry's type or name is looked at, so one such path refuses the
        // archive even if it belongs to a file that would be skipped.
        if (leavesItsFolder(entry->path)) {
            source.refusal = Refusal::LeavesFolder;
            return;
        }
        if (entry->type == platform::ArchiveEntry::Type::Link) {
            source.refusal = Refusal::Link;
            return;
        }
        // An entry without a stated size counts as 0 here; copyArchive counts the bytes it really
        // unpacks.
        const std::uint64_t size = entry->size.value_or(0);
        stated += size;
        if (stated > limits.bytes) {
            source.refusal = Refusal::TooBig;
            return;
        }
        const std::string name = entryFileName(entry->path);
        // Skipped entries still count towards the size limit through otherBytes. They are passed
        // over before the test for encryption, so an encrypted text file does not refuse the
        // archive, but an encrypted clip does.
        if (entry->type != platform::ArchiveEntry::Type::File || isMacJunk(entry->path) || !isClipName(name)) {
            source.otherBytes += size;
            continue;
        }
        if (entry->encrypted) {
            source.refusal = Refusal::Encrypted;
            return;
        }
        // With a limit of 100, the hundredth clip is still taken and the next one refuses the
        // archive.
        if (mp3.size() + wav.size() >= static_cast<size_t>(limits.clips)) {
            source.refusal = Refusal::TooMany;
            return;
        }
        Clip clip{name, {}, entry->path, index, isWavName(name), {}};
        (clip.wav ? wav : mp3).push_back(std::move(clip));
    }
    // `next` ends the loop in the same way at the end of the archive and on an error, so the error
    // has to be asked for.
    if (reader->error() != platform::ArchiveError::None) {
        source.refusal = refusalOf(reader->error());
        return;
    }
    source.clips = std::move(mp3);
    source.clips.insert(source.clips.end(), std::make_move_iterator(wav.begin()), std::make_move_iterator(wav.end()));
}

// Must succeed before anything is copied: copyArchive makes its staging folder with
// create_directory, which does not create missing parents.
bool ImportJob::ensureMusicFolder()
{
    std::error_code ec;
    const fs::path music = musicFolderPath(layout);
    // The folder is tested again after creation instead of trusting the error code, so it also
    // counts if something else made it in the meantime.
    if (!fs::is_directory(music, ec)) {
        fs::create_directories(music, ec);
        if (!fs::is_directory(music, ec))
            return false;
    }
    // Staging folders of an import that a crash cut short.
    for (fs::directory_iterator it(music, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8FromPath(it->path().filename());
        std::error_code typeError;
        // is_directory follows links, so is_symlink is asked as well: a link that bears the prefix
        // is left alone.
        if (name.rfind(StagingPrefix, 0) == 0 && it->is_directory(typeError) && !it->is_symlink(typeError))
            fs::remove_all(it->path(), typeError);
    }
    return true;
}

// Chooses the file name for a clip and reserves it in `listed`. On New the caller must either
// finish the copy and call listCopy, or erase the target from `listed` again, otherwise the name
// stays taken with no clip behind it. `bytesPath` is where the bytes can be read now, and
// `sourcePath` is what identifies the source within this job.
ImportJob::Placed ImportJob::place(const std::string& wanted, const std::string& bytesPath,
                                   const std::string& sourcePath, std::string& name)
{
    // Different clips that would share a name get "名字 (2).mp3" and so on;
    // the same source, or the same bytes under a name taken, is a duplicate.
    for (int n = 1; n <= MaxNumberedNames; ++n) {
        const std::string candidate = n == 1 ? wanted : numberedFileName(wanted, n);
        const std::string target = layout.musicFolder() + candidate;
        // Suppose "a.mp3" is listed with other bytes and "a (2).mp3" is not listed: the first
        // round finds no match, and the second returns New with "a (2).mp3". If "a (2).mp3" were
        // listed with the same bytes, the clip would be a duplicate.
        if (!listed.contains(target)) {
            listed.insert(target);
            name = candidate;
            return Placed::New;
        }
        // Knows only copies made by this job, and spares reading both files when one source is
        // named twice, for instance as a file and again through its folder.
        if (auto it = sourceOfCopy.find(target); it != sourceOfCopy.end() && it->second == sourcePath)
            return Placed::Duplicate;
        if (sameBytes(bytesPath, target))
            return Placed::Duplicate;
    }
    return Placed::Failed;
}

void ImportJob::listCopy(Source& source, const std::string& name, const std::string& sourcePath)
{
    const std::string target = layout.musicFolder() + name;
    // Recorded only after the copy is in place, so a failed copy never makes a later attempt look
    // like a duplicate.
    sourceOfCopy[target] = sourcePath;
    ++source.added;
    listener->added(name, target);
    listener->report("added " + name);
}

void ImportJob::copyFile(Source& source, Clip& clip)
{
    // Counted before the file is opened, so unreadable files and duplicates move the progress on
    // as well.
    listener->progress(clip.name, ++done, total);
    const fs::path from = pathFromUtf8(clip.path);
    std::error_code ec;
    // Only a regular file is opened: a pipe under a clip's name would block.
    const auto size = fs::is_regular_file(from, ec) ? fs::file_size(from, ec) : 0;
    std::ifstream in;
    // An empty file is not opened either, and so it is reported as unreadable.
    if (!ec && size > 0)
        in.open(from, std::ios::binary);
    if (!in.is_open() || !in) {
        ++source.unreadable;
        unreadable.push_back(readableText(fileNameOf(clip.path)));
        return;
    }
    std::string name;
    const Placed placed = place(clip.name, clip.path, clip.path, name);
    if (placed == Placed::Duplicate)
        ++source.duplicates;
    if (placed != Placed::New)
        return;
    const std::string target = layout.musicFolder() + name;
    auto out = platform::createAtomicFile(target);
    std::vector<char> buffer(CopyChunkBytes);
    bool ok = static_cast<bool>(out);
    while (ok && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0)
            ok = out->write(buffer.data(), static_cast<std::size_t>(in.gcount()));
        // Cancelling ends the copy between two chunks. The file is then not committed, and the
        // test below frees its name.
        ok = ok && !cancelled();
    }
    // The loop also ends when a read fails, so eof without bad is required before the commit;
    // otherwise a file cut short by an error would pass for a whole one.
    ok = ok && in.eof() && !in.bad() && out->commit(false);
    if (!ok) {
        listed.erase(target);
        // A cancelled copy is not the file's fault, so it is not listed among the unreadable ones.
        if (!cancelled()) {
            ++source.unreadable;
            unreadable.push_back(readableText(fileNameOf(clip.path)));
        }
        return;
    }
    listCopy(source, name, clip.path);
}

void ImportJob::copyArchive(Source& source)
{
    // Everything is unpacked into a hidden folder first and moved into
    // place only once the whole archive has been read, so a refused or
    // broken archive leaves nothing in the music folder.
    const fs::path staging = musicFolderPath(layout) / pathFromUtf8(std::string(StagingPrefix) + randomSuffix());
    std::error_code ec;
    if (!fs::create_directory(staging, ec)) {
        source.refusal = Refusal::Unreadable;
        return;
    }
    // Used for each exit after the staging folder exists, so that it does not stay behind.
    // Cancelling passes Refusal::None, which leaves the source with no clips added and no refusal
    // to report.
    auto refuse = [&](Refusal r) {
        source.refusal = r;
        fs::remove_all(staging, ec);
    };
    platform::ArchiveError why = platform::ArchiveError::None;
    auto reader = platform::openArchive(source.path, why);
    if (!reader)
        return refuse(refusalOf(why));
    // Holds pointers into source.clips, so that vector must not grow or shrink while the map is in
    // use.
    std::map<int, Clip*> byEntry;
    for (Clip& clip : source.clips)
        byEntry[clip.entry] = &clip;
    // Starts from the stated size of the skipped entries and grows by the bytes really read, so an
    // entry that states no size, or less than it holds, still meets the limit. The test comes
    // before the write.
    std::uint64_t unpacked = source.otherBytes;
    std::vector<char> buffer(CopyChunkBytes);
    int index = 0;
    while (auto entry = reader->next()) {
        auto it = byEntry.find(++index);
        if (it == byEntry.end())
            continue;
        Clip& clip = *it->second;
        if (entry->path != clip.entryPath)
            return refuse(Refusal::Broken); // the file changed since it was looked at
        if (cancelled())
            return refuse(Refusal::None);
        listener->progress(clip.name, ++done, total);
        // Staged under the entry's number, not its name, so two entries called "a.mp3" in
        // different folders do not collide.
        const std::string staged = utf8FromPath(staging / std::to_string(index));
        auto out = platform::createAtomicFile(staged);
        if (!out)
            return refuse(Refusal::Unreadable);
        for (;;) {
            const std::ptrdiff_t n = reader->read(buffer.data(), buffer.size());
            if (n < 0)
                return refuse(refusalOf(reader->error()));
            if (n == 0)
                break;
            unpacked += static_cast<std::uint64_t>(n);
            if (unpacked > limits.bytes)
                return refuse(Refusal::TooBig);
            if (!out->write(buffer.data(), static_cast<std::size_t>(n)))
                return refuse(Refusal::Unreadable);
            if (cancelled())
                return refuse(Refusal::None);
        }
        if (!out->commit(false))
            return refuse(Refusal::Unreadable);
        clip.staged = staged;
    }
    if (reader->error() != platform::ArchiveError::None)
        return refuse(refusalOf(reader->error()));
    // If the second pass ended before a clip's number came up, the archive has changed since the
    // scan, and none of it is placed.
    for (const Clip& clip : source.clips)
        if (clip.staged.empty())
            return refuse(Refusal::Broken);

    for (Clip& clip : source.clips) {
        std::string name;
        // The archive's path and the entry's path together, so that an archive named twice in one
        // request gives duplicates the second time.
        const std::string identity = source.path + '/' + clip.entryPath;
        const Placed placed = place(clip.name, clip.staged, identity, name);
        if (placed == Placed::Duplicate)
            ++source.duplicates;
        if (placed != Placed::New)
            continue;
        // From here on the clips stand alone: a failed move frees its name and counts one
        // unreadable clip, and the others still go in. Cancelling is not asked about any more.
        fs::rename(pathFromUtf8(clip.staged), pathFromUtf8(layout.musicFolder() + name), ec);
        if (ec) {
            listed.erase(layout.musicFolder() + name);
            ++source.unreadable;
            unreadable.push_back(name);
            continue;
        }
        listCopy(source, name, identity);
    }
    // Also removes the staged bytes of clips that turned out to be duplicates or could not be
    // moved.
    fs::remove_all(staging, ec);
}

void ImportJob::copySource(Source& source)
{
    switch (source.kind) {
    case Source::Kind::File:
    case Source::Kind::Folder:
        for (Clip& clip : source.clips) {
            if (cancelled())
                return;
            copyFile(source, clip);
        }
        break;
    case Source::Kind::Archive:
        if (source.refusal == Refusal::None && !source.clips.empty())
            copyArchive(source);
        break;
    case Source::Kind::Missing:
    case Source::Kind::NotAClip:
        break;
    }
}

// A job object serves one run: the counters and collected notices are added to and not reset here.
// The listener is kept by pointer and must stay alive until this returns.
ImportResult ImportJob::run(const ImportRequest& request, ImportListener& l)
{
    listener = &l;
    ImportResult result;
    std::vector<Source> sources;
    for (const std::string& path : request.paths) {
        Source s = classify(path, request.kind);
        // For a folder import any path but an archive is taken as a folder, so the clip that
        // classify may have put in for a file name is cleared first.
        if (request.kind == ImportKind::Folder && s.kind != Source::Kind::Archive) {
            s.kind = Source::Kind::Folder; // a folder that is gone lists nothing
            s.clips.clear();
        }
        if (s.kind == Source::Kind::Folder)
            listFolder(s);
        else if (s.kind == Source::Kind::Archive)
            scanArchive(s);
        total += static_cast<int>(s.clips.size());
        sources.push_back(std::move(s));
    }
    const bool acceptedAny = std::any_of(sources.begin(), sources.end(), [](const Source& s) {
        return s.kind != Source::Kind::Missing && s.kind != Source::Kind::NotAClip;
    });

    const bool haveFolder = acceptedAny && ensureMusicFolder();
    if (acceptedAny && !haveFolder) {
        if (request.kind == ImportKind::Folder)
            listener->notice("目录创建失败！");
        // Nothing has been copied at this point, so each path gets its report here and the summary
        // further down is not reached.
        for (const Source& s : sources)
            listener->report("skipped " + readableText(s.path) + ": the music folder cannot be made");
        result.save = request.kind == ImportKind::Drop;
        return result;
    }
    if (total > 0)
        listener->progress(std::string(), 0, total);
    for (Source& s : sources) {
        if (!cancelled())
            copySource(s);
        // Summed for every source, including those left out after cancelling, so clips added
        // before the cancel still count.
        result.added += s.added;
    }
    // Done once for the whole import instead of once per clip.
    if (result.added > 0)
        platform::syncFolder(utf8FromPath(musicFolderPath(layout)));
    result.cancelled = cancelled();

    // What each path gave, for the command line; what went wrong, for the toast.
    result.everyPathGaveAClip = !sources.empty();
    for (const Source& s : sources) {
        // A path whose clips were all in the list already still counts as having given one, unless
        // the source was refused.
        const bool gave = s.added > 0 || (s.duplicates > 0 && s.refusal == Refusal::None);
        result.everyPathGaveAClip = result.everyPathGaveAClip && gave;
        std::string why;
        // The first reason that fits wins, so the order goes from the path itself, through
        // refusals and cancelling, to duplicates and empty sources. The text is used only when the
        // source added nothing.
        if (s.kind == Source::Kind::Missing)
            why = "no such file or folder";
        else if (s.kind == Source::Kind::NotAClip)
            why = "not an MP3 or WAV file, a folder or an archive";
        else if (s.refusal == Refusal::Unreadable || (s.unreadable > 0 && s.duplicates == 0))
            why = "cannot be read";
        else if (s.refusal != Refusal::None)
            why = refusalTexts(s.refusal, limits).second;
        else if (result.cancelled && s.added == 0 && s.duplicates == 0 && !s.clips.empty())
            why = "the import was cancelled";
        else if (s.duplicates > 0)
            why = "already in the list";
        else if (s.clips.empty())
            why = "no MP3 or WAV files in it";
        if (s.added == 0)
            listener->report("skipped " + readableText(s.path) + ": " + why);

        // Sources that could not be read join the single clips in one shared notice, while other
        // refusals get a line each.
        if (s.refusal == Refusal::Unreadable)
            unreadable.push_back(readableText(fileNameOf(s.path)));
        else if (s.refusal != Refusal::None)
            notices.push_back(refusalTexts(s.refusal, limits).first + readableText(fileNameOf(s.path)));
        else if (request.kind != ImportKind::Folder && s.kind != Source::Kind::File && s.clips.empty()
                 && (s.kind == Source::Kind::Folder || s.kind == Source::Kind::Archive))
            notices.push_back("没有找到MP3或WAV音频：" + readableText(fileNameOf(s.path)));
    }
    if (!unreadable.empty()) {
        std::string names;
        for (size_t i = 0; i < unreadable.size() && i < NamesInNotice; ++i)
            names += (i ? "、" : "") + unreadable[i];
        // With 7 unreadable files, five names are followed by "等7个文件", which gives the full count
        // and not the remaining two.
        if (unreadable.size() > NamesInNotice)
            names += "等" + std::to_string(unreadable.size()) + "个文件";
        // Put in front, so that unreadable files head the message whatever order the sources came
        // in.
        notices.insert(notices.begin(), "无法读取，没有添加：" + names);
    }
    if (request.kind == ImportKind::Drop && !acceptedAny)
        notices.push_back("请添加MP3音频文件！ 不是文件夹 是后缀为 [.mp3] [.wav] 的音频文件！");
    if (!notices.empty()) {
        std::string body;
        for (const std::string& n : notices)
            body += (body.empty() ? "" : "\n") + n;
        listener->notice(body);
    }
    // A folder import asks for a save even if it added nothing; otherwise at least one path must
    // have been of a kind that can be imported.
    result.save = request.kind == ImportKind::Folder || acceptedAny;
    return result;
}

} // namespace tarno::cliplist
