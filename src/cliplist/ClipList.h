#pragma once
// The user's clips: the rows shown in the main window's list, one current
// selection, and the list file they are kept in. The rows here are the
// master copy; the file follows them after every change.
//
// UI thread only. Views and other windows follow the rows through listeners;
// every change is announced before ("About..." kinds) and after it happens so
// that a Qt model can wrap it.

#include "cliplist/ClipEntry.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarno::audio {
class ClipPlayer;
}

namespace tarno::cliplist {

enum class Column { Number = 0, Name = 1, HotkeyText = 2, Path = 3 };

struct ClipListChange {
    enum class Kind {
        AboutToInsert, Inserted,  // rows first..last
        AboutToRemove, Removed,   // rows first..last
        AboutToReset, Reset,      // everything may differ
        RowsChanged,              // cells or values of rows first..last
        SelectionChanged,         // first = new selection (-1: none)
        ScrollRequested,          // first = row to bring into view
    };
    Kind kind;
    int first = -1;
    int last = -1;
};

class ClipList {
public:
    using Listener = std::function<void(const ClipListChange&)>;

    // listFile: where SaveClipList and LoadClipList keep the rows.
    explicit ClipList(std::string listFile);

    const std::string& listFile() const { return file; }

    // Whole-list access for commands that rebuild the rows (hotkeys first,
    // the on-screen list). The selection stays at its index if that still
    // exists, otherwise none.
    const std::vector<ClipEntry>& rows() const { return entries; }
    void replaceRows(std::vector<ClipEntry> rows);
    void updateRows(const std::function<void(std::vector<ClipEntry>&)>& change);

    // Row primitives. Out-of-range rows read as empty and ignore writes.
    int rowCount() const { return static_cast<int>(entries.size()); }
    const ClipEntry* row(int index) const;
    std::string cell(int row, Column column) const;
    void setCell(int row, Column column, std::string text);
    int value(int row) const;
    void setValue(int row, int value);
    int appendRow(ClipEntry entry); // returns the new row's index
    void deleteRow(int row);
    void deleteAllRows();
    // First row whose path is exactly this text (byte for byte), or -1.
    int findPath(const std::string& path) const;
    // First row whose hotkey code is this value, or -1.
    int findValue(int value) const;
    int selection() const { return selected; }
    void setSelection(int row); // -1 or out of range: none
    void scrollIntoView(int row);

    // Writes every row to the list file, atomically: a crash leaves the old
    // or the new list, never none. False when it could not be written (for
    // example the music folder is gone); callers stay silent about it.
    bool SaveClipList() const;
    // Appends the rows of the list file; a missing or unreadable file adds none.
    void LoadClipList();

    // Exchange names, hotkeys, paths and codes with the neighbour (the row
    // number stays with its place), follow with the selection, then save, also
    // when there is nothing to move.
    void moveUp();
    void moveDown();

    // The clip most recently started from the list or by its hotkey.
    const std::string& nowPlayingText() const { return nowPlaying; }
    void setNowPlayingText(std::string text) { nowPlaying = std::move(text); }
    // With a row selected: remember its name as now playing and play its file.
    void PlaySelectedClip(audio::ClipPlayer& player);

    int addListener(Listener listener);
    void removeListener(int id);

private:
    void notify(ClipListChange::Kind kind, int first = -1, int last = -1);
    void swapRows(int a, int b);

    std::string file;
    std::vector<ClipEntry> entries;
    int selected = -1;
    std::string nowPlaying;
    std::vector<std::pair<int, Listener>> listeners;
    int nextListenerId = 1;
};

} // namespace tarno::cliplist
