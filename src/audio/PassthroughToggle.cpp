/*
 * A checkable button painted as a sliding switch: green with the knob at the right when checked,
 * grey with the knob at the left otherwise. All measures derive from the widget's current size, so
 * the switch scales with it.
 */
#include "audio/PassthroughToggle.h"

#include <QPainter>
#include <QPainterPath>

namespace tarno::audio {

PassthroughToggle::PassthroughToggle(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("图形按钮回放"));
    setCheckable(true);
    setChecked(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize PassthroughToggle::sizeHint() const
{
    return {58, 26};
}

void PassthroughToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(0x2e, 0xb8, 0x5c) : QColor(0xb8, 0xbc, 0xc2));
    p.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    // At 58 × 26 the track spans x 1 to 57 and is 24 high, so the knob is 20 wide. It starts at 35
    // when on and at 3 when off, 2 pixels from the track's end.
    const QRectF knobRect(on ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob, knob);
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);

    QFont f = font();
    f.setPixelSize(qMax(9, int(track.height() * 0.5)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The label fills the side the knob leaves free: x 7 to 31 when on, 25 to 53 when off.
    QRectF label = on ? QRectF(track.left() + radius * 0.5, track.top(), track.width() - knob - radius, track.height())
                      : QRectF(knobRect.right() + 2, track.top(), track.right() - knobRect.right() - radius * 0.5, track.height());
    p.drawText(label, Qt::AlignCenter, on ? QStringLiteral("开") : QStringLiteral("关"));
}

} // namespace tarno::audio
