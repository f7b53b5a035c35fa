/*
 * Keeps the clip rows and the selection in memory and reports their changes to listeners.
 * Insertions, removals and resets are announced in pairs, once before the rows are touched and
 * once after, while cell, selection and scroll changes are announced once. Saving is left to the
 * caller except in moveUp and moveDown. Listeners run synchronously inside the call that made the
 * change, so they see the list exactly as it stands at that step.
 */
#include "cliplist/ClipList.h"

#include "audio/ClipPlayer.h"
#include "cliplist/ListFile.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <utility>

namespace tarno::cliplist {

ClipList::ClipList(std::string listFile) : file(std::move(listFile)) {}

void ClipList::notify(ClipListChange::Kind kind, int first, int last)
{
    // A listener may remove itself (a window closing); iterate over a copy.
    auto current = listeners;
    // The copy also means that a listener removed during this round is still called in it, and one
    // added joins from the next.
    for (auto& [id, listener] : current)
        listener(ClipListChange{kind, first, last});
}

void ClipList::replaceRows(std::vector<ClipEntry> rows)
{
    updateRows([&](std::vector<ClipEntry>& target) { target = std::move(rows); });
}

void ClipList::updateRows(const std::function<void(std::vector<ClipEntry>&)>& change)
{
    notify(ClipListChange::Kind::AboutToReset);
    change(entries);
    // The selection is kept by index, not by clip: with 5 rows and index 4, a change that leaves 3
    // rows clears it, while index 1 stays and may now mean another clip.
    if (selected >= rowCount())
        selected = -1;
    notify(ClipListChange::Kind::Reset);
    // Sent even when the index is unchanged, because a view may drop its own selection on a reset.
    notify(ClipListChange::Kind::SelectionChanged, selected);
}

const ClipEntry* ClipList::row(int index) const
{
    if (index < 0 || index >= rowCount())
        return nullptr;
    return &entries[static_cast<size_t>(index)];
}

std::string ClipList::cell(int r, Column column) const
{
    const ClipEntry* e = row(r);
    if (!e)
        return {};
    switch (column) {
    case Column::Number: return e->number;
    case Column::Name: return e->name;
    case Column::HotkeyText: return e->hotkeyText;
    case Column::Path: return e->path;
    }
    return {};
}

void ClipList::setCell(int r, Column column, std::string text)
{
    if (!row(r))
        return;
    ClipEntry& e = entries[static_cast<size_t>(r)];
    switch (column) {
    case Column::Number: e.number = std::move(text); break;
    case Column::Name: e.name = std::move(text); break;
    case Column::HotkeyText: e.hotkeyText = std::move(text); break;
    case Column::Path: e.path = std::move(text); break;
    }
    notify(ClipListChange::Kind::RowsChanged, r, r);
}

int ClipList::value(int r) const
{
    const ClipEntry* e = row(r);
    return e ? e->hotkey : 0;
}

void ClipList::setValue(int r, int v)
{
    if (!row(r))
        return;
    entries[static_cast<size_t>(r)].hotkey = v;
    notify(ClipListChange::Kind::RowsChanged, r, r);
}

int ClipList::appendRow(ClipEntry entry)
{
    const int index = rowCount();
    notify(ClipListChange::Kind::AboutToInsert, index, index);
    entries.push_back(std::move(entry));
    notify(ClipListChange::Kind::Inserted, index, index);
    return index;
}

void ClipList::deleteRow(int r)
{
    if (!row(r))
        return;
    notify(ClipListChange::Kind::AboutToRemove, r, r);
    entries.erase(entries.begin() + r);
    // With row 4 selected, deleting row 2 makes it 3, so the same clip stays selected; deleting
    // row 4 itself leaves -1. This happens before Removed goes out, since listeners may read
    // selection() there.
    const int before = selected;
    if (selected == r)
        selected = -1;
    else if (selected > r)
        --selected;
    notify(ClipListChange::Kind::Removed, r, r);
    if (selected != before)
        notify(ClipListChange::Kind::SelectionChanged, selected);
}

void ClipList::deleteAllRows()
{
    if (entries.empty() && selected == -1)
        return;
    updateRows([](std::vector<ClipEntry>& rows) { rows.clear(); });
}

int ClipList::findPath(const std::string& path) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (entries[static_cast<size_t>(i)].path == path)
            return i;
    return -1;
}

int ClipList::findValue(int v) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (entries[static_cast<size_t>(i)].hotkey == v)
            return i;
    return -1;
}

void ClipList::setSelection(int r)
{
    if (!row(r))
        r = -1;
    // Staying silent when nothing changes keeps a view that writes its selection back from
    // starting an endless exchange.
    if (r == selected)
        return;
    selected = r;
    notify(ClipListChange::Kind::SelectionChanged, selected);
}

void ClipList::scrollIntoView(int r)
{
    if (row(r))
        notify(ClipListChange::Kind::ScrollRequested, r);
}

bool ClipList::SaveClipList() const
{
    return platform::writeFileAtomic(file, formatListFile(entries));
}

void ClipList::LoadClipList()
{
    auto bytes = platform::readWholeFile(file);
    if (!bytes || bytes->empty())
        return;
    // Numbers continue from the present row count, and an empty result returns before an insertion
    // of no rows could be announced.
    std::vector<ClipEntry> loaded = parseListFile(*bytes, rowCount());
    if (loaded.empty())
        return;
    const int first = rowCount();
    // last is inclusive: 3 rows present and 2 loaded give first 3 and last 4.
    const int last = first + static_cast<int>(loaded.size()) - 1;
    notify(ClipListChange::Kind::AboutToInsert, first, last);
    entries.insert(entries.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
    notify(ClipListChange::Kind::Inserted, first, last);
}

// The indexes are not checked here, so callers must pass existing rows, in either order; min and
// max sort them for the announcement.
void ClipList::swapRows(int a, int b)
{
    ClipEntry& x = entries[static_cast<size_t>(a)];
    ClipEntry& y = entries[static_cast<size_t>(b)];
    std::swap(x.name, y.name);
    std::swap(x.hotkeyText, y.hotkeyText);
    std::swap(x.path, y.path);
    std::swap(x.hotkey, y.hotkey);
    notify(ClipListChange::Kind::RowsChanged, std::min(a, b), std::max(a, b));
}

void ClipList::moveUp()
{
    if (selected > 0) {
        swapRows(selected, selected - 1);
        setSelection(selected - 1);
    }
    SaveClipList();
}

void ClipList::moveDown()
{
    if (selected >= 0 && selected + 1 < rowCount()) {
        swapRows(selected, selected + 1);
        setSelection(selected + 1);
    }
    SaveClipList();
}

void ClipList::PlaySelectedClip(audio::ClipPlayer& player)
{
    const ClipEntry* e = row(selected);
    if (!e)
        return;
    nowPlaying = e->name;
    const std::string path = e->path; // play() may run events that change rows
    player.play(path);
}

int ClipList::addListener(Listener listener)
{
    // Ids count up from 1 and are not reused, so a late removeListener cannot hit another
    // listener.
    const int id = nextListenerId++;
    listeners.emplace_back(id, std::move(listener));
    return id;
}

void ClipList::removeListener(int id)
{
    std::erase_if(listeners, [id](const auto& l) { return l.first == id; });
}

} // namespace tarno::cliplist
