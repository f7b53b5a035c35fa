#pragma once
// The clip list as a Qt table for the `list` view: four columns, display text
// only. Cells carry clip and file names, which the standard item delegate
// paints as plain text (no markup is ever interpreted).

#include "cliplist/ClipList.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>

namespace tarno::cliplist {

class ClipTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ClipTableModel(ClipList& list, QObject* parent = nullptr);
    ~ClipTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Each row's tool tip, plain text; without it rows have none.
    void setToolTips(std::function<std::string(int row)> text) { toolTips = std::move(text); }

    // True between the start and the end of an insertion, removal or reset.
    bool changingRows() const { return changing; }

signals:
    void rowsSettled(); // after rows were inserted, removed or reset
    void selectionRequested(int row);
    void scrollRequested(int row);

private:
    void onChange(const ClipListChange& change);

    ClipList& list;
    std::function<std::string(int)> toolTips;
    int listenerId;
    bool changing = false;
};

} // namespace tarno::cliplist
