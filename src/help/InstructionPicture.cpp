/*
 * Draws the help window's two pictures with QPainter instead of loading image files.
 * instructionPicture paints a background, a reduced main window on the left, then heading,
 * question table and notes on the right; tipPicture paints a small envelope on a transparent
 * ground. Coordinates are logical pixels, since each pixmap gets its ratio before painting starts.
 * The drawing helpers share one painter and leave its pen, brush and font changed, so the order of
 * calls matters and a step has to set the ones it relies on.
 */
#include "help/InstructionPicture.h"

#include "help/FaqContent.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tarno::help {
namespace {

QFont uiFont(int pixelSize, bool bold = false)
{
    QFont font;
    // The Windows look first, then the CJK fonts a Linux desktop usually has.
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC")});
    // Pixels rather than points: the text has to fit rectangles given in pixels, whatever the
    // screen's DPI.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QString qs(std::string_view text)
{
    // A string_view need not end in a zero byte, so the length goes along with the pointer.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const QColor Ink(0x33, 0x33, 0x33);
const QColor Accent(0x1e, 0x6f, 0xd9);
const QColor Frame(0xc8, 0xd0, 0xdc);
const QColor Warn(0xd0, 0x3a, 0x2f);

// Uses whatever font the painter has, and leaves the pen at Ink and the brush at light grey for
// the code that follows.
void drawButton(QPainter& p, const QRect& r, const QString& text)
{
    p.setPen(Frame);
    p.setBrush(QColor(0xf4, 0xf6, 0xfa));
    p.drawRoundedRect(r, 3, 3);
    p.setPen(Ink);
    p.drawText(r, Qt::AlignCenter, text);
}

// A reduced main window: enough to find the buttons the answers talk about.
void drawMainWindowSketch(QPainter& p, const QRect& area)
{
    p.setPen(Frame);
    p.setBrush(Qt::white);
    p.drawRect(area);

    QRect title(area.left(), area.top(), area.width(), 26);
    p.fillRect(title, QColor(0xe8, 0xee, 0xf7));
    p.setFont(uiFont(12, true));
    p.setPen(Ink);
    p.drawText(title.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tarno"));

    p.setFont(uiFont(11));
    const QStringList buttons{QStringLiteral("添加文件"), QStringLiteral("播放"), QStringLiteral("停止"), QStringLiteral("游戏模式"),
                              QStringLiteral("设置")};
    // QRect::bottom() is top + height - 1. With the area at y 16 the title ends at 41 and the
    // buttons start at 45.
    const int top = title.bottom() + 4;
    int x = area.left() + 4;
    QRect gameMode;
    for (const QString& b : buttons) {
        // Labels longer than two characters get the wide button. From x 20 the five buttons start
        // at 20, 87, 134, 181 and 248, each 3 pixels after the one before.
        QRect r(x, top, b.size() > 2 ? 64 : 44, 22);
        drawButton(p, r, b);
        // The menu further down hangs from this rectangle. If the label here and the one in the
        // list differ, gameMode stays null and the menu lands in the picture's corner.
        if (b == QStringLiteral("游戏模式"))
            gameMode = r;
        x = r.right() + 4;
    }

    // List header and a few rows.
    QRect header(area.left() + 1, top + 28, area.width() - 2, 22);
    p.fillRect(header, QColor(0xf0, 0xf2, 0xf5));
    p.setPen(Ink);
    p.drawText(header.adjusted(6, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("序号"));
    p.drawText(header.adjusted(50, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("名称"));
    p.drawText(header.adjusted(230, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("快捷键名字"));
    const QStringList names{QStringLiteral("开场白.mp3"), QStringLiteral("集合.wav"), QStringLiteral("撤退.mp3"), QStringLiteral("欢呼.wav")};
    const QStringList keys{QStringLiteral("F1"), QStringLiteral("CTRL+F2"), QString(), QStringLiteral("ALT+3")};
    for (int i = 0; i < names.size(); ++i) {
        // Rows follow the header without a gap: it ends at y 94, so they start at 95, 117, 139 and
        // 161. names and keys are matched by index, so both lists need the same length.
        QRect row(header.left(), header.bottom() + 1 + i * 22, header.width(), 22);
        if (i == 1)
            p.fillRect(row, QColor(0xdc, 0xe9, 0xfb));
        p.drawText(row.adjusted(6, 0, 0, 0), Qt::AlignVCenter, QString::number(i + 1));
        p.drawText(row.adjusted(50, 0, 0, 0), Qt::AlignVCenter, names[i]);
        p.drawText(row.adjusted(230, 0, 0, 0), Qt::AlignVCenter, keys[i]);
    }

    // The game-mode menu, open under its button.
    QRect menu(gameMode.left() + 10, gameMode.bottom() + 2, 110, 4 + 3 * 24 + 9);
    p.setPen(Frame);
    p.setBrush(Qt::white);
    p.drawRect(menu);
    // The menu is 85 high: 2 above and below, three items of 24 and a divider of 9. Starting at
    // 70, y passes 94, 118 and 127 and ends at 151, with the menu's edge at 153. Another item
    // needs the height raised too.
    int y = menu.top() + 2;
    for (const QString& item : {QStringLiteral("荧屏列表"), QStringLiteral("屏幕准心"), QString(), QStringLiteral("配色设置")}) {
        // An empty entry stands for the divider line and takes 9 pixels instead of 24.
        if (item.isEmpty()) {
            p.setPen(Frame);
            p.drawLine(menu.left() + 6, y + 4, menu.right() - 6, y + 4);
            y += 9;
            continue;
        }
        QRect r(menu.left() + 2, y, menu.width() - 4, 24);
        if (item == QStringLiteral("荧屏列表"))
            p.fillRect(r, QColor(0xdc, 0xe9, 0xfb));
        p.setPen(Ink);
        p.drawText(r.adjusted(22, 0, 0, 0), Qt::AlignVCenter, item);
        y += 24;
    }

    // Bottom panel.
    const int panelTop = area.bottom() - 104;
    p.setPen(Frame);
    p.drawLine(area.left(), panelTop, area.right(), panelTop);
    p.setPen(Ink);
    p.drawText(QRect(area.left() + 8, panelTop + 6, 100, 20), Qt::AlignVCenter, QStringLiteral("语音输出音量："));
    p.drawText(QRect(area.left() + 8, panelTop + 30, 100, 20), Qt::AlignVCenter, QStringLiteral("二号输出音量："));
    p.drawText(QRect(area.left() + 8, panelTop + 54, 100, 20), Qt::AlignVCenter, QStringLiteral("音频输出通道："));
    for (int i = 0; i < 2; ++i) {
        // Centres each slider on its caption: the captions are 20 high and start at 6 and 30, so
        // their middles lie at 16 and 40 below panelTop.
        const int sy = panelTop + 16 + i * 24;
        p.setPen(Frame);
        p.drawLine(area.left() + 110, sy, area.right() - 12, sy);
        p.setBrush(Accent);
        p.setPen(Qt::NoPen);
        // The first knob sits 200 pixels along, the second 120, so that the two sliders look set
        // differently.
        p.drawEllipse(QPoint(area.left() + 110 + (i ? 120 : 200), sy), 5, 5);
    }
    drawButton(p, QRect(area.left() + 110, panelTop + 54, 150, 20), QStringLiteral("Tarno-专用通道"));
    drawButton(p, QRect(area.right() - 86, panelTop + 54, 78, 20), QStringLiteral("语音包下载"));
    p.setPen(Ink);
    p.drawText(QRect(area.left() + 8, panelTop + 78, 100, 20), Qt::AlignVCenter, QStringLiteral("☐ 双通道输出"));
    p.drawText(QRect(area.left() + 150, panelTop + 78, 100, 20), Qt::AlignVCenter, QStringLiteral("双声同步"));
    p.drawText(QRect(area.left() + 260, panelTop + 78, 100, 20), Qt::AlignVCenter, QStringLiteral("快捷键开关"));
}

// Returns the bottom of the table.
int drawTable(QPainter& p, const QRect& area)
{
    const int questionWidth = 230;
    const int padding = 8;
    const QFont questionFont = uiFont(15, true);
    const QFont answerFont = uiFont(15);
    // The area gives left, top and width; its height is not read, because the rows decide how tall
    // the table gets.
    int y = area.top();
    bool shaded = false;
    for (const FaqItem& item : faqItems()) {
        const QString question = qs(item.question);
        const QString answer = qs(item.answer);
        p.setFont(questionFont);
        // boundingRect measures with the painter's current font, so each font is set before its
        // text is measured. The 1000 is just ample height for wrapping.
        const QRect qBound = p.boundingRect(QRect(0, 0, questionWidth - 2 * padding, 1000), Qt::TextWordWrap, question);
        p.setFont(answerFont);
        const QRect aBound =
            p.boundingRect(QRect(0, 0, area.width() - questionWidth - 2 * padding, 1000), Qt::TextWordWrap, answer);
        // The taller cell sets the row height. A question 20 high beside an answer 40 high gives
        // 40 + 16 = 56.
        const int height = std::max(qBound.height(), aBound.height()) + 2 * padding;
        const QRect row(area.left(), y, area.width(), height);
        p.fillRect(row, shaded ? QColor(0xf3, 0xf7, 0xfd) : Qt::white);
        p.setPen(Frame);
        // The line lies on the row's own last pixel line, so the next row's fill, starting one
        // below, does not cover it.
        p.drawLine(row.bottomLeft(), row.bottomRight());
        p.drawLine(row.left() + questionWidth, row.top(), row.left() + questionWidth, row.bottom());
        p.setPen(Accent);
        p.setFont(questionFont);
        p.drawText(QRect(row.left() + padding, row.top() + padding, questionWidth - 2 * padding, height - 2 * padding),
                   Qt::TextWordWrap | Qt::AlignVCenter, question);
        p.setPen(Ink);
        p.setFont(answerFont);
        p.drawText(QRect(row.left() + questionWidth + padding, row.top() + padding,
                         area.width() - questionWidth - 2 * padding, height - 2 * padding),
                   Qt::TextWordWrap | Qt::AlignVCenter, answer);
        y += height;
        shaded = !shaded;
    }
    p.setPen(Frame);
    // The outer frame waits until the total height is known. Without NoBrush, the brush left over
    // from the sketch would fill the rectangle and cover the finished rows.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(area.left(), area.top(), area.width(), y - area.top()));
    return y;
}

} // namespace

QPixmap instructionPicture(const std::string& siteAddress, qreal devicePixelRatio)
{
    const QSize size = InstructionPictureSize;
    // At ratio 1.5 a logical width of 100 gets 150 device pixels. The ratio is set before the
    // painter opens, so the drawing code below can keep to logical sizes.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, QColor(0xfb, 0xfc, 0xff));
    background.setColorAt(1, QColor(0xee, 0xf3, 0xfb));
    p.fillRect(QRect(QPoint(0, 0), size), background);

    // Left: the sketch stays clear of the tip picture and its caption, which
    // sit over the picture near its top middle.
    drawMainWindowSketch(p, QRect(16, 16, 360, size.height() - 32));

    // Right: heading, table, notes.
    const QRect right(650, 14, size.width() - 650 - 16, size.height() - 28);
    p.setPen(Ink);
    p.setFont(uiFont(26, true));
    QRect heading(right.left(), right.top(), right.width(), 40);
    p.drawText(heading, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tarno 语音包"));
    p.setPen(Accent);
    p.setFont(uiFont(16));
    p.drawText(heading, Qt::AlignVCenter | Qt::AlignRight, QString::fromStdString(siteAddress));

    // The heading covers y 14 to 53, so the table starts at 61. Its returned bottom plus 12 is
    // where the notes begin, so longer answers push the notes down.
    int y = drawTable(p, QRect(right.left(), heading.bottom() + 8, right.width(), 0)) + 12;

    p.setFont(uiFont(18, true));
    p.setPen(Warn);
    for (std::string_view note : faqNotes()) {
        // Each note is measured at the font set above, then drawn at that height. A note 24 high
        // moves y on by 30.
        const QRect bound = p.boundingRect(QRect(right.left(), y, right.width(), 1000), Qt::TextWordWrap, qs(note));
        p.drawText(QRect(right.left(), y, right.width(), bound.height()), Qt::TextWordWrap, qs(note));
        y += bound.height() + 6;
    }
    return pixmap;
}

QPixmap tipPicture(QSize size, qreal devicePixelRatio)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, and the clear ground lets whatever lies beneath the
    // label show around the envelope.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // A red envelope with a gold seal: the usual sign for a small gift.
    const QRectF envelope(size.width() / 2.0 - size.height() * 0.34, 4, size.height() * 0.68, size.height() - 8);
    // The 0.34 is half of the width factor 0.68, which centres the envelope. At 104x88 it is 59.84
    // wide and 80 high, from x 22.08 to 81.92.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd9, 0x2b, 0x2b));
    p.drawRoundedRect(envelope, 6, 6);
    // The flap's lower edge is a curve whose control point is at 0.48 of the height. The curve
    // itself reaches only halfway there from 0.28, so its lowest point is at 0.38, which the seal
    // centred at 0.40 covers.
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    flap.lineTo(envelope.right(), envelope.top());
    flap.lineTo(envelope.right(), envelope.top() + envelope.height() * 0.28);
    flap.quadTo(envelope.center().x(), envelope.top() + envelope.height() * 0.48, envelope.left(),
                envelope.top() + envelope.height() * 0.28);
    flap.closeSubpath();
    p.setBrush(QColor(0xb8, 0x1f, 0x1f));
    p.drawPath(flap);
    const QPointF sealCentre(envelope.center().x(), envelope.top() + envelope.height() * 0.40);
    const qreal sealRadius = envelope.width() * 0.22;
    p.setBrush(QColor(0xf5, 0xc5, 0x42));
    p.drawEllipse(sealCentre, sealRadius, sealRadius);
    p.setPen(QColor(0xb8, 0x1f, 0x1f));
    // The character scales with the seal: at 104x88 the radius is about 13.2, which gives a 17
    // pixel font inside a box about 26 wide.
    p.setFont(uiFont(int(sealRadius * 1.3), true));
    p.drawText(QRectF(sealCentre.x() - sealRadius, sealCentre.y() - sealRadius, 2 * sealRadius, 2 * sealRadius),
               Qt::AlignCenter, QStringLiteral("赏"));
    return pixmap;
}

} // namespace tarno::help
