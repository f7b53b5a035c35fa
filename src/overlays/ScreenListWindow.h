#pragma once
// The on-screen list of hotkeyed clips along the left edge of the screen,
// above the game and transparent to every click. Built once from a
// snapshot of items; the OverlayController decides when it lives.

#include "overlays/OverlayColour.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

namespace tarno::overlays {

class ScreenListWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 433;
    static constexpr int RaisePeriodMs = 38;

    // items: the lines to show, the BottomMarker last (screenListItems()).
    // textColour: the stored colour when it applies, else the kit's own.
    ScreenListWindow(const std::vector<std::string>& items, std::optional<Rgb> textColour, QWidget* owner = nullptr);

    void setTextColour(Rgb colour);

    // One tick of Ctrl+Up/Down scrolling; returns whether the selection moved.
    bool scrollBy(int scrollRequest);

    int selection() const;
    int itemCount() const;
    QString itemText(int index) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void raiseTick();

    QWidget* frame;
    QLabel* header;
    QListWidget* list;
    QTimer raiseTimer;
    // Tarno's own menus and dialogs seen open at the last tick.
    QList<QPointer<QWidget>> ownWindowsSeen;
};

} // namespace tarno::overlays
