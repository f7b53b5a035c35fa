/*
 * Lays out a fixed-size dialog at absolute coordinates over one large picture, and runs it
 * modally. The constructor renders both pictures for the current pixel ratio and wires the link
 * line to the site address held by the window. The entry function keeps the window on its stack,
 * so each call builds a fresh one and destroys it on return.
 */
#include "help/FaqWindow.h"

#include "help/HelpLinks.h"
#include "help/InstructionPicture.h"
#include "help/LinkLabel.h"
#include "platform/qt/DesignedWidgets.h"
#include "platform/qt/NestedLoops.h"

#include <QFont>
#include <QLabel>

namespace tarno::help {
namespace {

using ui::makePlainLabel;

} // namespace

FaqWindow::FaqWindow(platform::Shell& shell, QWidget* parent, std::string siteAddress)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), shell(shell), siteAddress(std::move(siteAddress))
{
    setObjectName(QStringLiteral("FaqWindow"));
    setWindowTitle(QStringLiteral("常见问题"));
    setFixedSize(1452, 608);
    setSizeGripEnabled(false);
    const qreal ratio = devicePixelRatioF();

    // Created first so every other control lies above it.
    instructions = makePlainLabel(this, "图片框1", QRect(0, 0, 1448, 608));
    // Top alignment matters: the picture is 546 high in a 608-high label, which leaves the strip
    // below it free for the link line at y 550.
    instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instructions->setPixmap(instructionPicture(this->siteAddress, ratio));

    tipCaption = makePlainLabel(this, "标签2", QRect(492, 61, 128, 32), QStringLiteral("打赏一点呗\r\n"));

    tipImage = makePlainLabel(this, "图片框2", QRect(390, 5, 104, 88));
    tipImage->setPixmap(tipPicture(tipImage->size(), ratio));

    spareLabel = makePlainLabel(this, "标签1", QRect(855, 494, 72, 16));

    siteLink = new LinkLabel(QString::fromStdString(faqLinkText(this->siteAddress)), this);
    siteLink->setObjectName(QStringLiteral("透明标签1"));
    siteLink->setGeometry(32, 550, 1392, 24);
    QFont linkFont = siteLink->font();
    linkFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei")});
    siteLink->setFont(linkFont);
    siteLink->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    siteLink->setStyleSheet(QStringLiteral("color: #1e6fd9;"));
    // Uses the member, since the constructor's parameter of the same name has been moved from.
    connect(siteLink, &LinkLabel::pressed, this, [this] { openSite(this->shell, this->siteAddress); });
}

void showFaqWindow(QWidget* owner, platform::Shell& shell)
{
    if (ui::programEnding())
        return;
    // Declared before the window, so it is released only after the window is destroyed.
    const ui::NestedLoopScope running;
    FaqWindow window(shell, owner);
    window.exec();
}

} // namespace tarno::help
