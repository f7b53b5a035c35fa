#include "overlays/ScreenListWindow.h"

#include "overlays/ListSkinKit.h"
#include "overlays/ScreenListItems.h"
#include "platform/qt/WindowTraits.h"
#include "tarno/BuildSettings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

namespace tarno::overlays {
namespace {

QColor toQColor(Rgb c) { return QColor(c.red, c.green, c.blue); }

} // namespace

ScreenListWindow::ScreenListWindow(const std::vector<std::string>& items, std::optional<Rgb> textColour,
                                   QWidget* owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("ScreenListWindow"));
    platform::applyWindowTraits(this, {.clickThrough = true, .stayOnTop = true, .takeFocus = false});
    setWindowOpacity(ListSkinKit::PanelOpacity);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setGeometry(screen.left(), screen.top(), Width, screen.height());

    frame = new ListSkinKit::Frame(this);
    frame->setObjectName(QStringLiteral("窗口EX1"));
    frame->setGeometry(rect());

    header = new QLabel(this);
    header->setObjectName(QStringLiteral("标签EX1"));
    header->setGeometry(9, 40, 391, 24);
    ListSkinKit::skinHeader(header);
    header->setText(QString::fromStdString(screenListHeader(build::SiteAddress)));

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("列表框EX1"));
    list->setGeometry(8, 64, 392, height() - 100);
    ListSkinKit::skinList(list, textColour ? toQColor(*textColour) : ListSkinKit::defaultTextColour());
    for (const auto& item : items)
        list->addItem(QString::fromStdString(item)); // plain text: never interpreted as markup
    list->setCurrentRow(-1);

    // A game that raises its own window would cover us; taking the top
    // again on a short period keeps the list visible without fighting
    // over focus.
    raiseTimer.setInterval(RaisePeriodMs);
    connect(&raiseTimer, &QTimer::timeout, this, &ScreenListWindow::raiseTick);
}

void ScreenListWindow::raiseTick()
{
    // Tarno's own menus and dialogs are what the user works with at that
    // moment: the list never goes above them. One shown again (a menu
    // opened a second time) keeps its old place in the window order, under
    // the list, so it is raised once when it appears.
    QList<QPointer<QWidget>> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w == this || !w->isVisible() || (type != Qt::Popup && type != Qt::Dialog && type != Qt::Sheet))
            continue;
        if (!ownWindowsSeen.contains(w))
            w->raise();
        open.append(w);
    }
    ownWindowsSeen = open;
    if (open.isEmpty())
        raise();
}

void ScreenListWindow::setTextColour(Rgb colour) { ListSkinKit::skinList(list, toQColor(colour)); }

bool ScreenListWindow::scrollBy(int scrollRequest)
{
    const auto next = scrolledSelection(scrollRequest, list->currentRow(), list->count());
    if (!next)
        return false;
    list->setCurrentRow(*next);
    list->scrollToItem(list->item(*next));
    return true;
}

int ScreenListWindow::selection() const { return list->currentRow(); }
int ScreenListWindow::itemCount() const { return list->count(); }
QString ScreenListWindow::itemText(int index) const
{
    const auto* item = list->item(index);
    return item ? item->text() : QString();
}

void ScreenListWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    raiseTimer.start();
}

void ScreenListWindow::hideEvent(QHideEvent* event)
{
    // Hidden by the list hotkey: nothing to keep on top until shown again.
    raiseTimer.stop();
    QWidget::hideEvent(event);
}

} // namespace tarno::overlays
