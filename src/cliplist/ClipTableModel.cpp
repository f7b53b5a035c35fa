#include "cliplist/ClipTableModel.h"

namespace tarno::cliplist {

ClipTableModel::ClipTableModel(ClipList& l, QObject* parent) : QAbstractTableModel(parent), list(l)
{
    listenerId = list.addListener([this](const ClipListChange& c) { onChange(c); });
}

ClipTableModel::~ClipTableModel() { list.removeListener(listenerId); }

int ClipTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list.rowCount(); }

int ClipTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ClipTableModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && role == Qt::ToolTipRole && toolTips) {
        // Qt takes a tool tip that looks like markup as rich text; escaped
        // and set in a paragraph of its own, any text shows as it is.
        const QString text = QString::fromStdString(toolTips(index.row()));
        if (text.isEmpty())
            return {};
        return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
    }
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return QString::fromStdString(list.cell(index.row(), static_cast<Column>(index.column())));
}

QVariant ClipTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const headers[] = {"序号", "名称", "快捷键名字", "文件路径"};
    return section >= 0 && section < 4 ? QString::fromUtf8(headers[section]) : QVariant();
}

void ClipTableModel::onChange(const ClipListChange& c)
{
    using K = ClipListChange::Kind;
    switch (c.kind) {
    case K::AboutToInsert: changing = true; beginInsertRows({}, c.first, c.last); break;
    case K::Inserted: endInsertRows(); changing = false; emit rowsSettled(); break;
    case K::AboutToRemove: changing = true; beginRemoveRows({}, c.first, c.last); break;
    case K::Removed: endRemoveRows(); changing = false; emit rowsSettled(); break;
    case K::AboutToReset: changing = true; beginResetModel(); break;
    case K::Reset: endResetModel(); changing = false; emit rowsSettled(); break;
    case K::RowsChanged: emit dataChanged(index(c.first, 0), index(c.last, 3)); break;
    case K::SelectionChanged: emit selectionRequested(c.first); break;
    case K::ScrollRequested: emit scrollRequested(c.first); break;
    }
}

} // namespace tarno::cliplist
