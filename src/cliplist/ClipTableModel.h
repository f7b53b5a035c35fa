#pragma once
// The clip list as a Qt table for the `list` view: four columns, display text
// only. Cells carry clip and file names, which the standard item delegate
// paints as plain text (no markup is ever interpreted).
//
// With a search query the table shows only the rows the search finds, in
// list order; the clip list itself, its row numbers and its selection stay
// as they are. Rows of the table and rows of the list are told apart by
// viewRow and listRow.

#include "cliplist/ClipList.h"

#include <QAbstractTableModel>
#include <vector>

#include <functional>
#include <string>

namespace tarno::cliplist {

class ClipSearch;

class ClipTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // search: what narrows the table; nullptr shows every row.
    explicit ClipTableModel(ClipList& list, ClipSearch* search = nullptr, QObject* parent = nullptr);
    ~ClipTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The table row showing this list row, or -1 when it is not shown.
    int viewRow(int listRow) const;
    // The list row shown in this table row, or -1.
    int listRow(int viewRow) const;
    // Shows the rows the search finds now (after its query changed).
    void refilter();

    // Each row's tool tip, plain text; without it rows have none.
    void setToolTips(std::function<std::string(int row)> text) { toolTips = std::move(text); }

    // True while the table follows a change of the list.
    bool changingRows() const { return changing; }

signals:
    void rowsSettled(); // after rows were inserted, removed or reset
    void selectionRequested(int listRow);
    void scrollRequested(int listRow);
    // A change of cells hid or showed rows: the view's selection may have
    // gone with them.
    void shownRowsChanged();

private:
    void onChange(const ClipListChange& change);
    bool shows(int listRow) const;
    // Fills `shown` with every list row the search finds, in list order.
    void collectShown();
    void rowsChanged(int first, int last);
    // First entry of `shown` at or after this list row.
    int lowerBound(int listRow) const;

    ClipList& list;
    ClipSearch* search;
    std::vector<int> shown; // the list rows shown, ascending
    std::function<std::string(int)> toolTips;
    int listenerId;
    bool changing = false;
    bool removing = false;
};

} // namespace tarno::cliplist
