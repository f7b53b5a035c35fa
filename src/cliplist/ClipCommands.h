#pragma once
// The list commands that touch files and the player: delete one clip and
// clear the whole list. Failures end in a toast and leave the list as it was.

#include "cliplist/ClipList.h"

namespace tarno::audio {
class ClipPlayer;
}
namespace tarno::notify {
class Toasts;
}
namespace tarno::storage {
class StorageLayout;
}

namespace tarno::cliplist {

class ClipCommands {
public:
    ClipCommands(ClipList& list, audio::ClipPlayer& player, notify::Toasts& toasts, const storage::StorageLayout& layout);

    // Stops playback and removes the selected row. Its file is deleted only
    // when it lies in the music folder: a list file edited by hand can point
    // anywhere, and removing a row must never delete a user's file elsewhere.
    void deleteClip();

    // Stops playback, deletes the music folder with everything in it, makes
    // it again empty and empties the list (not saved: no list file remains).
    // Refuses when the music folder is not a real folder at its expected
    // place, so a symbolic link can never lead the deletion elsewhere.
    void clearList();

private:
    void failureToast(const char* body);

    ClipList& list;
    audio::ClipPlayer& player;
    notify::Toasts& toasts;
    const storage::StorageLayout& layout;
};

} // namespace tarno::cliplist
