/*
 * Draws a two-state switch purely from the button's checked state. The base class flips that state
 * on a click and requests the repaint, so painting keeps nothing of its own between calls.
 */
#include "cliplist/SwitchButton.h"

#include <QPainter>

namespace tarno::cliplist {

SwitchButton::SwitchButton(bool on, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget: at 48x20 the track is
    // 47x19, with radius 9.5 and a 15-wide knob.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(46, 170, 80) : QColor(220, 60, 50));
    p.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    const qreal knobX = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));

    // One character in a Chinese window: the CJK glyph needs a little more
    // height than the Latin letters did to stay legible at this size.
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text takes the side the knob leaves free. At 48x20, on spans x 4.5 to 28.5 before the
    // knob at 30.5; off spans 19.5 to 45.5.
    const QRectF label = isChecked() ? QRectF(track.left() + 4, track.top(), track.width() - knob - 8, track.height())
                                     : QRectF(knobX + knob + 2, track.top(), track.right() - knobX - knob - 4,
                                              track.height());
    p.drawText(label, Qt::AlignCenter, isChecked() ? QStringLiteral("开") : QStringLiteral("关"));
}

} // namespace tarno::cliplist
