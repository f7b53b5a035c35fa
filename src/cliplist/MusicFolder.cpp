/*
 * Decides, without changing anything on disk, whether the music folder is the real one and whether
 * a file lies directly in it. Folder texts from the layout pass through withoutSlash first. Link
 * checks look at the path itself; only afterwards are resolved paths compared.
 */
#include "cliplist/MusicFolder.h"

#include "storage/StorageLayout.h"

namespace fs = std::filesystem;

namespace tarno::cliplist {
namespace {

// A trailing slash leaves an empty filename, so "a/Music/" becomes "a/Music", while "a/Music"
// stays as it is.
fs::path withoutSlash(const std::string& folder)
{
    fs::path p = pathFromUtf8(folder);
    return p.has_filename() ? p : p.parent_path();
}

} // namespace

fs::path musicFolderPath(const storage::StorageLayout& layout)
{
    return withoutSlash(layout.musicFolder());
}

MusicFolderState checkMusicFolder(const storage::StorageLayout& layout)
{
    std::error_code ec;
    const fs::path program = withoutSlash(layout.programFolder());
    const fs::path music = withoutSlash(layout.musicFolder());

    // symlink_status reports the link itself, where status would report its target and hide the
    // link. A failed query counts as not existing, hence Missing.
    const fs::file_status programStatus = fs::symlink_status(program, ec);
    if (!fs::exists(programStatus))
        return MusicFolderState::Missing;
    if (fs::is_symlink(programStatus))
        return MusicFolderState::Unsafe;
    if (!fs::is_directory(programStatus))
        return MusicFolderState::Missing;

    const fs::file_status musicStatus = fs::symlink_status(music, ec);
    if (!fs::exists(musicStatus))
        return MusicFolderState::Missing;
    if (fs::is_symlink(musicStatus))
        return MusicFolderState::Unsafe;
    if (!fs::is_directory(musicStatus))
        return MusicFolderState::Missing;

    // The documents folder itself may be a link (a user's choice); what
    // matters is that the music folder resolves to documents/DURO/Music.
    const fs::path expected = fs::weakly_canonical(withoutSlash(layout.documentsFolder()), ec) / "DURO" / "Music";
    const fs::path actual = fs::canonical(music, ec);
    if (ec || actual != expected)
        return MusicFolderState::Unsafe;
    return MusicFolderState::Present;
}

bool isInsideMusicFolder(const storage::StorageLayout& layout, const fs::path& file)
{
    std::error_code ec;
    // Only the parent is resolved, so the file need not exist and a link is judged by where it
    // lies. A file in a subfolder of the music folder fails the comparison below.
    const fs::path folder = fs::canonical(file.parent_path(), ec);
    if (ec)
        return false;
    const fs::path music = fs::canonical(withoutSlash(layout.musicFolder()), ec);
    if (ec)
        return false;
    return folder == music && file.has_filename() && file.filename() != "." && file.filename() != "..";
}

} // namespace tarno::cliplist
