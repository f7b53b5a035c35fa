/*
 * Maps table rows to list rows through `shown`, an ascending vector of the list rows that the
 * search lets through, and keeps it in step with the list by listening to its changes. Each change
 * updates `shown` between the matching Qt begin and end calls, because views read rowCount and
 * data through it. Inserts and removals also shift the later entries, as list rows are renumbered.
 * The `changing` flag covers each such update and is cleared before the signals that tell others
 * the rows are settled.
 */
#include "cliplist/ClipTableModel.h"

#include "cliplist/ClipSearch.h"

#include <algorithm>

namespace tarno::cliplist {

ClipTableModel::ClipTableModel(ClipList& l, ClipSearch* s, QObject* parent)
    : QAbstractTableModel(parent), list(l), search(s)
{
    for (int r = 0; r < list.rowCount(); ++r)
        if (shows(r))
            shown.push_back(r);
    // The listener captures `this`, which is why the destructor has to remove it again.
    listenerId = list.addListener([this](const ClipListChange& c) { onChange(c); });
}

ClipTableModel::~ClipTableModel() { list.removeListener(listenerId); }

bool ClipTableModel::shows(int listRow) const { return !search || search->shows(listRow); }

int ClipTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown.size());
}

int ClipTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ClipTableModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && role == Qt::ToolTipRole && toolTips) {
        // Qt takes a tool tip that looks like markup as rich text; escaped
        // and set in a paragraph of its own, any text shows as it is.
        const int row = listRow(index.row());
        const QString text = row < 0 ? QString() : QString::fromStdString(toolTips(row));
        if (text.isEmpty())
            return {};
        return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
    }
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return QString::fromStdString(list.cell(listRow(index.row()), static_cast<Column>(index.column())));
}

QVariant ClipTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const headers[] = {"序号", "名称", "快捷键名字", "文件路径"};
    return section >= 0 && section < 4 ? QString::fromUtf8(headers[section]) : QVariant();
}

// Works for hidden rows too: with shown {0, 2, 5}, row 2 gives 1, row 3 gives 2 and row 9 gives 3,
// the size.
int ClipTableModel::lowerBound(int listRow) const
{
    return static_cast<int>(std::lower_bound(shown.begin(), shown.end(), listRow) - shown.begin());
}

int ClipTableModel::viewRow(int listRow) const
{
    const int at = lowerBound(listRow);
    return at < static_cast<int>(shown.size()) && shown[static_cast<size_t>(at)] == listRow ? at : -1;
}

int ClipTableModel::listRow(int viewRow) const
{
    return viewRow >= 0 && viewRow < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(viewRow)] : -1;
}

void ClipTableModel::refilter()
{
    // A reset, not a removal per hidden run: a query can hide every other
    // row of thousands, and the view would lay itself out once for each.
    changing = true;
    beginResetModel();
    collectShown();
    endResetModel();
    changing = false;
}

void ClipTableModel::collectShown()
{
    shown.clear();
    for (int r = 0; r < list.rowCount(); ++r)
        if (shows(r))
            shown.push_back(r);
}

void ClipTableModel::rowsChanged(int first, int last)
{
    // The rows first..last keep their places in the list, but a changed
    // name may hide or show them: the table rows from `at` on that showed
    // them are rewritten, and added or removed at their end.
    const int at = lowerBound(first);
    // Example: with shown {1, 4, 6} and rows 4 to 6 changed so that 5 now matches as well, `at` is
    // 1, `before` is 2 and `after` is 3. Table row 3 is announced as inserted, then rows 1 to 3
    // are announced as changed.
    const int before = lowerBound(last + 1) - at;
    std::vector<int> now;
    for (int r = first; r <= last; ++r)
        if (shows(r))
            now.push_back(r);
    const int after = static_cast<int>(now.size());
    // The count can stay the same while other rows are shown, so the entries are compared as well.
    // The size test comes first, which keeps std::equal within `shown`.
    const bool moved = after != before || !std::equal(now.begin(), now.end(), shown.begin() + at);
    const auto place = [&] {
        shown.erase(shown.begin() + at, shown.begin() + at + before);
        shown.insert(shown.begin() + at, now.begin(), now.end());
    };
    changing = true;
    if (after > before) {
        beginInsertRows({}, at + before, at + after - 1);
        place();
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, at + after, at + before - 1);
        place();
        endRemoveRows();
    } else {
        place();
    }
    // This covers the whole rewritten stretch, since the inserted or removed rows at its end only
    // account for the difference in count.
    if (after > 0)
        emit dataChanged(index(at, 0), index(at + after - 1, 3));
    changing = false;
    if (moved)
        emit shownRowsChanged();
}

void ClipTableModel::onChange(const ClipListChange& c)
{
    using K = ClipListChange::Kind;
    switch (c.kind) {
    // Which new rows match can be told only once they are in the list, so beginInsertRows waits
    // for Inserted.
    case K::AboutToInsert:
        changing = true;
        break;
    case K::Inserted: {
        // The new rows are in the list now; the ones after them moved down.
        const int count = c.last - c.first + 1;
        const int at = lowerBound(c.first);
        // With shown {0, 2, 5} and rows 2 to 3 inserted, `at` is 1 and the entries become {0, 4,
        // 7}. This must come before the new rows are added, or they would be shifted too.
        for (size_t i = static_cast<size_t>(at); i < shown.size(); ++i)
            shown[i] += count;
        std::vector<int> added;
        for (int r = c.first; r <= c.last; ++r)
            if (shows(r))
                added.push_back(r);
        if (!added.empty()) {
            beginInsertRows({}, at, at + static_cast<int>(added.size()) - 1);
            shown.insert(shown.begin() + at, added.begin(), added.end());
            endInsertRows();
        }
        changing = false;
        emit rowsSettled();
        break;
    }
    case K::AboutToRemove: {
        changing = true;
        const int at = lowerBound(c.first);
        const int end = lowerBound(c.last + 1);
        // Hidden rows can be removed without the table changing. Qt needs its begin and end calls
        // paired, so Removed looks here to see whether a begin was made.
        removing = end > at;
        if (removing)
            beginRemoveRows({}, at, end - 1);
        break;
    }
    case K::Removed: {
        const int count = c.last - c.first + 1;
        // `shown` has not been touched since AboutToRemove, so these bounds equal the ones
        // announced there. With shown {0, 2, 5} and rows 2 to 3 removed, entry 2 goes and 5
        // becomes 3.
        const int at = lowerBound(c.first);
        const int end = lowerBound(c.last + 1);
        shown.erase(shown.begin() + at, shown.begin() + end);
        for (size_t i = static_cast<size_t>(at); i < shown.size(); ++i)
            shown[i] -= count;
        if (removing)
            endRemoveRows();
        removing = false;
        changing = false;
        emit rowsSettled();
        break;
    }
    case K::AboutToReset:
        changing = true;
        beginResetModel();
        break;
    case K::Reset:
        // Refilled only now, between the begin and end of the reset, because the list has its new
        // rows by this point.
        collectShown();
        endResetModel();
        changing = false;
        emit rowsSettled();
        break;
    case K::RowsChanged: rowsChanged(c.first, c.last); break;
    case K::SelectionChanged: emit selectionRequested(c.first); break;
    case K::ScrollRequested: emit scrollRequested(c.first); break;
    }
}

} // namespace tarno::cliplist
