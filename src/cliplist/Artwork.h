#pragma once
// Tarno's own pictures for the main window, painted at run time (the tray
// icon is a file asset because the tray wants a fixed 16 × 16 image).

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPixmap>

class QTimer;

namespace tarno::cliplist {

QIcon trayIcon();
// 280 × 288: a folder with an arrow, the drag-and-drop hint and the site address.
QPixmap emptyListHint(const QString& siteAddress);
// The 16 × 10 now-playing animation: two frames of sound bars.
QList<QPixmap> nowPlayingFrames();
// A 40 × 40 spinner, one frame per eighth of a turn.
QList<QPixmap> loadingFrames();
QIcon microphoneIcon();

// A picture box that cycles through frames while it is visible (the timer
// sleeps while hidden, so hidden animations cost nothing).
class AnimatedPicture : public QLabel {
    Q_OBJECT
public:
    AnimatedPicture(QList<QPixmap> frames, int frameMs, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void advance();

    QList<QPixmap> frames;
    int current = 0;
    QTimer* timer;
};

} // namespace tarno::cliplist
