/*
 * Builds and paints the toast from stacked child widgets at fixed pixel positions. Their creation
 * order is their stacking order: the outline, labels and picture lie below a click area that
 * covers everything, and the two buttons lie on top of it. A press or click therefore reaches one
 * of the three and leaves as the matching signal, without closing anything here. The constructor
 * sets the look, showContent fills in one toast's data, and the notifier polls isUnderPointer to
 * decide on the arrow, on moves and on holding back a close.
 */
#include "notify/ToastWindow.h"

#include "notify/ToastTimings.h"
#include "platform/qt/WindowTraits.h"
#include "platform/qt/DesignedWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace tarno::notify {

namespace {

const QColor Background(62, 62, 62);
const QColor Outline(96, 96, 96);
const QColor TitleColour(255, 255, 255);
const QColor BodyColour(222, 222, 222);
const QColor SourceColour(150, 150, 150);
const QColor LinkColour(120, 180, 255);

// The outlined rectangle around the toast; it takes no clicks.
class ShapeBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Outline);
        // drawRect's one-pixel pen reaches one pixel past the given width and height, hence the
        // shrink. At 344 x 144 the right and bottom lines fall on column 343 and row 143, outside
        // the 343 x 142 window.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Invisible label over the whole toast: a press anywhere on the body lands here.
class ClickArea : public QLabel {
public:
    ClickArea(QWidget* parent, std::function<void()> pressed) : QLabel(parent), onPress(std::move(pressed)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The handler may run a whole close, local loop included, before it returns, so nothing
        // may follow it here that relies on the toast still being up.
        if (event->button() == Qt::LeftButton && onPress)
            onPress();
    }

private:
    std::function<void()> onPress;
};

void drawArrow(QPainter& p, QRectF box, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(box.left(), box.top());
    path.lineTo(box.right(), box.center().y());
    path.lineTo(box.left(), box.bottom());
    path.closeSubpath();
    p.fillPath(path, colour);
}

// 16 x 16 right-pointing arrow with its own look when normal, hovered and pressed.
class ArrowButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor face = Qt::transparent;
        QColor arrow(200, 200, 200);
        // Pressed is tested first because the pointer is normally over a pressed button as well.
        if (isDown()) {
            face = QColor(30, 30, 30);
            arrow = QColor(255, 255, 255);
        } else if (underMouse()) {
            face = QColor(90, 90, 90);
            arrow = QColor(255, 255, 255);
        }
        p.fillRect(rect(), face);
        // The box is centred on height 8 of the 16-pixel button, with the tip at x 11.5.
        drawArrow(p, QRectF(5.5, 3.5, 6, 9), arrow);
    }
    // The look depends on underMouse(), so entering and leaving must each ask for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// "详情" followed by a small right-pointing arrow.
class DetailButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = isDown() ? LinkColour.darker(130) : underMouse() ? LinkColour.lighter(120) : LinkColour;
        p.setPen(colour);
        // The 12 pixels kept free at the right hold the arrow: at width 64 the text ends at 52 and
        // the arrow spans 55 to 60.
        const QRect textBox = rect().adjusted(0, 0, -12, 0);
        p.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter, text());
        drawArrow(p, QRectF(width() - 9.0, height() / 2.0 - 3.5, 5, 7), colour);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

QLabel* makeLabel(QWidget* parent, const char* name, QRect place, const QColor& colour, int pixelSize, bool bold,
                  const QString& placeholder)
{
    // Texts come from callers and may hold anything, markup included.
    auto* label = ui::makePlainLabel(parent, name, place, placeholder);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    // Sized in pixels, not points, to fit the fixed pixel rectangles of the labels.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

ToastWindow::ToastWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ToastWindow"));
    platform::applyWindowTraits(this, platform::WindowTraits{.clickThrough = false, .stayOnTop = true, .takeFocus = false});
    setFixedSize(ToastTimings::width, ToastTimings::height);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Background);
    setPalette(palette);

    // Design size: one pixel wider and taller than the window, so only the
    // top and left lines of the outline show.
    auto* outline = new ShapeBox(this);
    outline->setObjectName(QStringLiteral("外形框1"));
    outline->setGeometry(0, 0, 344, 144);
    outline->setAttribute(Qt::WA_TransparentForMouseEvents);

    titleLabel = makeLabel(this, "标签标题", QRect(66, 7, 273, 25), TitleColour, 15, true, QStringLiteral("标题"));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bodyLabel = makeLabel(this, "标签内容", QRect(66, 37, 272, 67), BodyColour, 13, false, QStringLiteral("内容"));
    bodyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bodyLabel->setWordWrap(true);
    sourceLabel = makeLabel(this, "标签来源", QRect(70, 110, 272, 23), SourceColour, 11, false, QStringLiteral("来源"));
    sourceLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    pictureBox = new QLabel(this);
    pictureBox->setObjectName(QStringLiteral("图片框1"));
    pictureBox->setGeometry(10, 43, 45, 40);
    pictureBox->setAlignment(Qt::AlignCenter);

    // Above the labels and the picture, below the two buttons.
    auto* clickArea = new ClickArea(this, [this] { emit bodyPressed(); });
    clickArea->setObjectName(QStringLiteral("透明标签1"));
    clickArea->setGeometry(0, 0, 344, 144);

    auto* details = new DetailButton(this);
    details->setObjectName(QStringLiteral("超级按钮1"));
    details->setText(QStringLiteral("详情"));
    details->setGeometry(270, 117, 64, 18);
    details->setCursor(Qt::PointingHandCursor);
    // With takeFocus off for the window, the buttons decline keyboard focus too.
    details->setFocusPolicy(Qt::NoFocus);
    QFont detailFont = details->font();
    detailFont.setPixelSize(12);
    details->setFont(detailFont);
    // Stays hidden until showContent finds a detail target.
    details->hide();
    connect(details, &QAbstractButton::clicked, this, &ToastWindow::detailsClicked);
    detailButton = details;

    auto* arrow = new ArrowButton(this);
    arrow->setObjectName(QStringLiteral("图形按钮1"));
    arrow->setGeometry(320, 8, 16, 16);
    arrow->setFocusPolicy(Qt::NoFocus);
    // Shown only once the notifier's hover watcher sees the pointer on the toast.
    arrow->hide();
    connect(arrow, &QAbstractButton::clicked, this, &ToastWindow::arrowClicked);
    arrowButton = arrow;
}

QPixmap ToastWindow::picture(int iconKind)
{
    static const char* const files[] = {":/notify/icon-done.png", ":/notify/icon-error.png", ":/notify/icon-warning.png",
                                        ":/notify/icon-mail.png"};
    // Guards the index below: kind 1 reads entry 0 and kind 4 entry 3.
    if (iconKind < 1 || iconKind > 4)
        return {};
    return QPixmap(QString::fromLatin1(files[iconKind - 1]));
}

void ToastWindow::showContent(const ToastContent& content)
{
    sourceLabel->setText(QString::fromStdString(content.source));
    titleLabel->setText(QString::fromStdString(content.title));
    bodyLabel->setText(QString::fromStdString(content.body));

    const QPixmap source = picture(content.iconKind);
    // Null for a kind outside 1..4 or an image that failed to load; the box is then emptied.
    // Otherwise a 64 x 64 picture, say, shrinks to 40 x 40 within the 45 x 40 box.
    if (source.isNull())
        pictureBox->clear();
    else
        pictureBox->setPixmap(source.scaled(pictureBox->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    detailButton->setVisible(content.showsDetails());
    // 230 / 255 is about 0.9 opacity.
    setWindowOpacity(content.isTranslucent() ? ToastTimings::translucentOpacity / 255.0 : 1.0);
}

void ToastWindow::setArrowVisible(bool visible)
{
    // The hover watcher calls this every 20 ms, so an unchanged state is skipped.
    if (arrowButton->isVisible() != visible)
        arrowButton->setVisible(visible);
}

bool ToastWindow::isUnderPointer() const
{
    if (!isVisible())
        return false;
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    // widgetAt gives the innermost child, often the click area, so its top-level window is
    // compared; it gives null over another program's window.
    return under && under->window() == this;
}

} // namespace tarno::notify
