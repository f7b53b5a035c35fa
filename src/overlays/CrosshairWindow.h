#pragma once
// A plus sign in the middle of the screen for games without an aiming mark.
// The window covers the whole screen, but its shape holds only the two
// strokes: everything else shows what lies below, with or without a
// compositor, and no pointer input is ever taken.

#include "overlays/CrosshairGeometry.h"
#include "overlays/OverlayColour.h"

#include <QTimer>
#include <QWidget>

#include <optional>

namespace tarno::overlays {

class CrosshairWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int RaisePeriodMs = 30;
    // Re-centring only has to notice a changed screen size; a frame's time
    // is quick enough for the eye and keeps the idle cost negligible.
    static constexpr int RecentrePeriodMs = 16;

    // lineColour: the stored colour when it applies, else green.
    explicit CrosshairWindow(std::optional<Rgb> lineColour, QWidget* owner = nullptr);

    void setLineColour(Rgb colour);
    Rgb lineColour() const { return colour; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void recentre();
    void applyShape();

    Rgb colour;
    QWidget* box;        // the carrier; only its strokes are ever seen
    QWidget* vertical;
    QWidget* horizontal;
    QSize screenSize;
    QTimer recentreTimer;
    QTimer raiseTimer;
};

} // namespace tarno::overlays
