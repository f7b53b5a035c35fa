#include "overlays/CrosshairWindow.h"

#include "platform/qt/WindowTraits.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

namespace tarno::overlays {
namespace {

QRect toQRect(const PixelRect& r) { return QRect(r.x, r.y, r.width, r.height); }

QScreen* currentScreen() { return QGuiApplication::primaryScreen(); }

} // namespace

CrosshairWindow::CrosshairWindow(std::optional<Rgb> lineColour, QWidget* owner)
    : QWidget(owner), colour(lineColour.value_or(CrosshairDefaultColour))
{
    setObjectName(QStringLiteral("CrosshairWindow"));
    platform::applyWindowTraits(this, {.clickThrough = true, .stayOnTop = true, .takeFocus = false});
    // The window is only ever seen through its shape; painting the rest of
    // a full-screen backing store would be wasted work.
    setAttribute(Qt::WA_NoSystemBackground);

    // Sized once when it opens; later screen changes only move the cross.
    setGeometry(currentScreen()->geometry());

    box = new QWidget(this);
    box->setObjectName(QStringLiteral("外形框1"));
    vertical = new QWidget(box);
    vertical->setObjectName(QStringLiteral("外形框3"));
    horizontal = new QWidget(box);
    horizontal->setObjectName(QStringLiteral("外形框2"));
    for (QWidget* stroke : {vertical, horizontal})
        stroke->setAutoFillBackground(true);

    const auto g = crosshairGeometry(0, 0);
    box->resize(g.box.width, g.box.height);
    // Inside the box the strokes never move.
    vertical->setGeometry(toQRect(g.vertical).translated(-g.box.x, -g.box.y));
    horizontal->setGeometry(toQRect(g.horizontal).translated(-g.box.x, -g.box.y));

    setLineColour(colour);
    recentre();

    recentreTimer.setInterval(RecentrePeriodMs);
    connect(&recentreTimer, &QTimer::timeout, this, &CrosshairWindow::recentre);
    raiseTimer.setInterval(RaisePeriodMs);
    connect(&raiseTimer, &QTimer::timeout, this, [this] { raise(); });
}

void CrosshairWindow::setLineColour(Rgb newColour)
{
    colour = newColour;
    for (QWidget* stroke : {vertical, horizontal}) {
        QPalette p = stroke->palette();
        p.setColor(QPalette::Window, QColor(colour.red, colour.green, colour.blue));
        stroke->setPalette(p);
    }
    applyShape();
}

void CrosshairWindow::recentre()
{
    const QSize size = currentScreen()->geometry().size();
    if (size == screenSize)
        return;
    screenSize = size;
    const auto g = crosshairGeometry(size.width(), size.height());
    box->move(QPoint(g.box.x, g.box.y) - pos() + currentScreen()->geometry().topLeft());
    applyShape();
}

void CrosshairWindow::applyShape()
{
    QRegion shape;
    if (crosshairStrokesVisible(colour)) {
        for (QWidget* stroke : {vertical, horizontal})
            shape += QRect(box->pos() + stroke->pos(), stroke->size());
    } else {
        // Strokes in the transparent colour show nothing. An empty region
        // would mean "no shape" (the whole screen), so the shape becomes a
        // single pixel outside the window instead.
        shape = QRegion(-1, -1, 1, 1);
    }
    setMask(shape);
}

void CrosshairWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    recentreTimer.start();
    raiseTimer.start();
}

void CrosshairWindow::hideEvent(QHideEvent* event)
{
    recentreTimer.stop();
    raiseTimer.stop();
    QWidget::hideEvent(event);
}

} // namespace tarno::overlays
