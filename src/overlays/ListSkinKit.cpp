/*
 * Dresses the widgets of the on-screen list: font and palette for the header, a style sheet for
 * the list, and a background widget that paints itself. The static helpers keep no state, so the
 * same widget can be skinned again, which is how a text colour change reaches an open list.
 */
#include "overlays/ListSkinKit.h"

#include "overlays/OverlayColour.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>

namespace tarno::overlays {
namespace {

const QColor PanelTop(0x1c, 0x21, 0x2b);
const QColor PanelBottom(0x11, 0x14, 0x1a);
const QColor PanelBorder(0x33, 0x3b, 0x4a);
const QColor Accent(0x4c, 0x8d, 0xff);
const QColor HeaderText(0xa9, 0xbd, 0xe0);

QFont cjkSans(int pixelSize)
{
    QFont font;
    // The header is meant for Microsoft YaHei; elsewhere any CJK sans keeps
    // the Chinese text from falling back to mismatched glyphs.
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

QFont ListSkinKit::headerFont() { return cjkSans(13); }
QFont ListSkinKit::itemFont() { return cjkSans(14); }
QColor ListSkinKit::defaultTextColour()
{
    return QColor(ScreenListDefaultTextColour.red, ScreenListDefaultTextColour.green, ScreenListDefaultTextColour.blue);
}

void ListSkinKit::skinHeader(QLabel* header)
{
    header->setFont(headerFont());
    // Keeps QLabel from detecting markup in the text, so angle brackets would show literally.
    header->setTextFormat(Qt::PlainText);
    QPalette p = header->palette();
    p.setColor(QPalette::WindowText, HeaderText);
    header->setPalette(p);
}

void ListSkinKit::skinList(QListWidget* list, const QColor& textColour)
{
    list->setFont(itemFont());
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    list->setFocusPolicy(Qt::NoFocus);
    // The selection must stand out over any game, also without focus; the
    // text keeps the user's colour when selected.
    const QString colour = textColour.name(QColor::HexRgb);
    // Yields rgba(76, 141, 255, 150); the partial alpha lets the panel gradient show through the
    // selected row.
    const QString selected = QStringLiteral("rgba(%1, %2, %3, 150)").arg(Accent.red()).arg(Accent.green()).arg(Accent.blue());
    // The three-argument arg() fills %1 to %3 in one pass. setStyleSheet replaces the whole
    // previous sheet, so nothing of an earlier text colour remains.
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; color: %1; }"
                                       "QListWidget::item { padding: 3px 6px; border: none; color: %1; }"
                                       "QListWidget::item:selected { background: %2; color: %1;"
                                       " border-left: 3px solid %3; }")
                            .arg(colour, selected, Accent.name()));
}

ListSkinKit::Frame::Frame(QWidget* window) : QWidget(window)
{
    // Qt no longer clears the widget before painting, so paintEvent must cover every pixel itself;
    // the gradient fill over rect() does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ListSkinKit::Frame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, PanelTop);
    fill.setColorAt(1, PanelBottom);
    painter.fillRect(rect(), fill);
    painter.fillRect(QRect(0, 0, width(), 3), Accent);
    painter.setPen(PanelBorder);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // shrunk by one to keep them inside the widget. Drawn after the accent band, the border covers
    // that band's outermost pixels.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // A quiet wordmark in the band above the header.
    QFont mark = ListSkinKit::headerFont();
    mark.setPixelSize(15);
    mark.setBold(true);
    painter.setFont(mark);
    painter.setPen(Accent);
    painter.drawText(QRect(12, 8, width() - 24, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tarno"));
    // A hairline between the header and the list.
    painter.drawLine(8, 64 - 2, width() - 9, 64 - 2);
}

} // namespace tarno::overlays
