/*
 * Paints an on/off switch entirely from the button's checked state, while QAbstractButton supplies
 * the click handling and the toggling. All sizes derive from the track height, so the drawing
 * scales with the widget.
 */
#include "hotkeys/HotkeySwitch.h"

#include <QPainter>

namespace tarno::hotkeys {

HotkeySwitch::HotkeySwitch(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("图形按钮快捷开关"));
    setCheckable(true);
    // Must follow setCheckable, since Qt ignores setChecked on a button that is not checkable.
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

void HotkeySwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(0x2e, 0xb8, 0x4b) : QColor(0xd9, 0x36, 0x36));
    p.drawRoundedRect(track, radius, radius);

    // The knob sits at the end the switch has slid to; the word on the other.
    const qreal knob = track.height() - 4;
    // At 48x20 the track runs from 0.5 to 47.5 and is 19 high, so the knob is 15 wide and starts
    // at 30.5 when on, 2.5 when off.
    const qreal knobX = on ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));

    QFont f = font();
    f.setPixelSize(int(track.height() * 0.5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRectF textArea = on ? QRectF(track.left() + 4, track.top(), knobX - track.left() - 4, track.height())
                               : QRectF(knobX + knob, track.top(), track.right() - knobX - knob - 2, track.height());
    p.drawText(textArea, Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

} // namespace tarno::hotkeys
