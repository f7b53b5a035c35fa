#include "cliplist/ClipCommands.h"

#include "audio/ClipPlayer.h"
#include "cliplist/MusicFolder.h"
#include "notify/Toasts.h"
#include "storage/StorageLayout.h"
#include "tarno/BuildSettings.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace tarno::cliplist {

ClipCommands::ClipCommands(ClipList& l, audio::ClipPlayer& p, notify::Toasts& t, const storage::StorageLayout& s)
    : list(l), player(p), toasts(t), layout(s)
{
}

void ClipCommands::failureToast(const char* body)
{
    toasts.ShowToast("Tarno", body, std::string("Tarno ") + build::SiteAddress, 3, "", 0, 3, 1, 0, 0);
}

void ClipCommands::deleteClip()
{
    player.stop();
    const int row = list.selection();
    if (row < 0)
        return;
    const fs::path path = pathFromUtf8(list.cell(row, Column::Path));
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and gets removed.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::exists(status) && isInsideMusicFolder(layout, path)) {
        // fs::remove would also delete an empty folder, so a directory is turned down before it is
        // tried.
        if (fs::is_directory(status) || !fs::remove(path, ec) || ec) {
            failureToast("删除失败！管理员身份运行试试？");
            return;
        }
    }
    list.deleteRow(row);
    list.SaveClipList();
}

void ClipCommands::clearList()
{
    player.stop();
    switch (checkMusicFolder(layout)) {
    case MusicFolderState::Missing:
        break;
    case MusicFolderState::Unsafe:
        failureToast("清空失败！管理员身份运行试试？");
        return;
    case MusicFolderState::Present: {
        std::error_code ec;
        // remove_all deletes symbolic links inside the folder, never what they point at.
        // The loudness cache is saved into this folder from a thread of its
        // own, by a temporary file and a rename: one saved while the folder
        // is being emptied leaves it not empty. Emptied again, it goes.
        for (int attempt = 0; attempt < 5; ++attempt) {
            ec.clear();
            fs::remove_all(musicFolderPath(layout), ec);
            std::error_code gone;
            if (!ec || !fs::exists(musicFolderPath(layout), gone))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::error_code left;
        if (ec && fs::exists(musicFolderPath(layout), left)) {
            failureToast("清空失败！管理员身份运行试试？");
            return;
        }
        break;
    }
    }
    std::error_code ec;
    fs::create_directory(pathFromUtf8(layout.programFolder()), ec);
    fs::create_directory(pathFromUtf8(layout.musicFolder()), ec);
    list.deleteAllRows();
}

} // namespace tarno::cliplist
