/*
 * Paints the wizard's pictures in code, with coordinates as fractions of the edge length so that
 * they scale with the size. micPicture lays a pale disc, the microphone and, except for Start, a
 * badge with a tick or a cross on top of each other, so the drawing order decides what covers
 * what.
 */
#include "mic/MicPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace tarno::mic {
namespace {

void drawMicrophone(QPainter& p, qreal s, const QColor& colour)
{
    QPen pen(colour, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(colour);
    // The corner radius of 0.12 is half the width of 0.24, which makes both ends fully round.
    p.drawRoundedRect(QRectF(s * 0.38, s * 0.14, s * 0.24, s * 0.42), s * 0.12, s * 0.12);
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so this runs
    // from the left through the bottom to the right. Its lowest point, 0.28 + 0.40 = 0.68, is
    // where the stem begins.
    p.drawArc(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.40), 180 * 16, 180 * 16);
    p.drawLine(QPointF(s * 0.5, s * 0.68), QPointF(s * 0.5, s * 0.80));
    p.drawLine(QPointF(s * 0.38, s * 0.82), QPointF(s * 0.62, s * 0.82));
}

} // namespace

QPixmap micPicture(MicPicture which, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so the corners outside the disc need this.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QColor blue(0x2f, 0x80, 0xed), green(0x2e, 0xb8, 0x5c), red(0xe0, 0x4b, 0x4b);
    const QColor ring = which == MicPicture::Start ? blue : which == MicPicture::Success ? green : red;

    p.setPen(Qt::NoPen);
    p.setBrush(ring.lighter(185));
    p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
    drawMicrophone(p, s, which == MicPicture::Start ? blue : QColor(0x70, 0x76, 0x80));

    if (which == MicPicture::Start)
        return pixmap;
    // The verdict sits as a badge on the lower right.
    const QRectF badge(s * 0.56, s * 0.56, s * 0.40, s * 0.40);
    // drawMicrophone left its grey pen set, which would outline the badge.
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(badge);
    QPen mark(Qt::white, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(mark);
    p.setBrush(Qt::NoBrush);
    if (which == MicPicture::Success) {
        QPainterPath tick;
        tick.moveTo(badge.left() + badge.width() * 0.25, badge.top() + badge.height() * 0.52);
        tick.lineTo(badge.left() + badge.width() * 0.43, badge.top() + badge.height() * 0.70);
        tick.lineTo(badge.left() + badge.width() * 0.76, badge.top() + badge.height() * 0.32);
        p.drawPath(tick);
    } else {
        const qreal in = badge.width() * 0.3;
        p.drawLine(badge.topLeft() + QPointF(in, in), badge.bottomRight() - QPointF(in, in));
        p.drawLine(QPointF(badge.right() - in, badge.top() + in), QPointF(badge.left() + in, badge.bottom() - in));
    }
    return pixmap;
}

} // namespace tarno::mic
