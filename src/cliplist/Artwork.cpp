/*
 * Paints the main window's pictures with QPainter and plays lists of frames in a label. Each
 * drawing function builds its pixmaps afresh on every call, so a caller that needs a picture often
 * should keep it. They need a running QApplication, as pixmaps do. The frame lists are meant for
 * AnimatedPicture, which takes its own list and steps through it by a timer tied to show and hide
 * events.
 */
#include "cliplist/Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tarno::cliplist {

QIcon trayIcon() { return QIcon(QStringLiteral(":/cliplist/tray.png")); }

QPixmap emptyListHint(const QString& siteAddress)
{
    QPixmap pixmap(280, 288);
    // A new pixmap has undefined contents, so it must be filled before anything is drawn with
    // transparency around it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // Card
    p.setPen(QPen(QColor(200, 205, 215), 1.5, Qt::DashLine));
    p.setBrush(QColor(248, 249, 252));
    p.drawRoundedRect(QRectF(4, 4, 272, 280), 14, 14);

    // Folder
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 190, 70));
    QPainterPath back;
    back.moveTo(70, 70);
    back.lineTo(115, 70);
    back.lineTo(128, 84);
    back.lineTo(210, 84);
    back.lineTo(210, 160);
    back.lineTo(70, 160);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(252, 210, 100));
    // The front is painted over the lower part of the back, which leaves the tab and upper edge
    // visible. Later shapes cover earlier ones, so the drawing order matters.
    p.drawRoundedRect(QRectF(64, 96, 152, 70), 6, 6);

    // Arrow pointing down into the folder
    p.setBrush(QColor(232, 84, 60));
    QPainterPath arrow;
    arrow.moveTo(132, 28);
    arrow.lineTo(148, 28);
    arrow.lineTo(148, 62);
    arrow.lineTo(162, 62);
    // The tip ends at y 88, over the folder's back but 8 pixels above its front, which starts at
    // 96.
    arrow.lineTo(140, 88);
    arrow.lineTo(118, 62);
    arrow.lineTo(132, 62);
    arrow.closeSubpath();
    p.drawPath(arrow);

    // Hint and site address
    QFont font = p.font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(60, 64, 72));
    p.drawText(QRectF(10, 180, 260, 24), Qt::AlignCenter, QStringLiteral("把音频文件拖到这里即可添加"));
    font.setBold(false);
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(110, 115, 125));
    p.drawText(QRectF(10, 206, 260, 20), Qt::AlignCenter, QStringLiteral("支持 MP3 / WAV，可一次拖入多个"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(70, 110, 200));
    p.drawText(QRectF(10, 244, 260, 20), Qt::AlignCenter, siteAddress);
    return pixmap;
}

QList<QPixmap> nowPlayingFrames()
{
    const int heights[2][4] = {{4, 9, 6, 10}, {9, 5, 10, 4}};
    QList<QPixmap> frames;
    for (const auto& h : heights) {
        QPixmap frame(16, 10);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        for (int bar = 0; bar < 4; ++bar)
            p.fillRect(bar * 4 + 1, 10 - h[bar], 3, h[bar], QColor(40, 170, 90));
        frames << frame;
    }
    return frames;
}

QList<QPixmap> loadingFrames()
{
    QList<QPixmap> frames;
    for (int step = 0; step < 8; ++step) {
        QPixmap frame(40, 40);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre, so that each rotation below turns the dots around it.
        p.translate(20, 20);
        for (int dot = 0; dot < 8; ++dot) {
            // Adding 8 keeps the remainder from going negative. In step 3, dot 3 has age 0 and is
            // opaque, dot 4 has age 1 and alpha 227, and dot 2 has age 7 and alpha 59.
            const int age = (dot - step + 8) % 8; // 0: the leading dot
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(232, 84, 60, 255 - age * 28));
            p.drawEllipse(QPointF(0, -13), 3.5, 3.5);
            p.rotate(45);
        }
        frames << frame;
    }
    return frames;
}

QIcon microphoneIcon()
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 75, 85));
    p.drawRoundedRect(QRectF(6, 1, 6, 10), 3, 3);
    p.setPen(QPen(QColor(70, 75, 85), 1.5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc runs from 200 to 340 degrees, the lower curve of the holder, and its lowest point at y
    // 14 is where the stem begins.
    p.drawArc(QRectF(3.5, 4, 11, 10), 200 * 16, 140 * 16);
    p.drawLine(QPointF(9, 14), QPointF(9, 17));
    return QIcon(pixmap);
}

AnimatedPicture::AnimatedPicture(QList<QPixmap> f, int frameMs, QWidget* parent)
    : QLabel(parent), frames(std::move(f)), timer(new QTimer(this))
{
    setAlignment(Qt::AlignCenter);
    if (!frames.isEmpty())
        setPixmap(frames.first());
    timer->setInterval(frameMs);
    connect(timer, &QTimer::timeout, this, &AnimatedPicture::advance);
}

void AnimatedPicture::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // With one frame or none the timer never starts, which also keeps advance() from dividing by
    // an empty list's size.
    if (frames.size() > 1)
        timer->start();
}

void AnimatedPicture::hideEvent(QHideEvent* event)
{
    timer->stop();
    QLabel::hideEvent(event);
}

void AnimatedPicture::advance()
{
    // The position is kept while hidden, so the animation goes on from the frame where it stopped.
    current = (current + 1) % frames.size();
    setPixmap(frames[current]);
}

} // namespace tarno::cliplist
