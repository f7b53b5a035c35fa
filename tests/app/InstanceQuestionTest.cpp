// The box a second start shows when an instance runs: what it asks, under
// which title (tests of the whole program find it by that title), and what
// each answer means.
#include "app/StartWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarno;

TEST(InstanceQuestion, AsksWhetherToCloseTheRunningOneUnderTheMessageTitle)
{
    struct Case {
        QMessageBox::StandardButton press;
        bool close;
    } cases[] = {{QMessageBox::Yes, true}, {QMessageBox::No, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close ? "Yes" : "No");
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                title = box->windowTitle();
                text = box->text();
                buttons = box->standardButtons();
                look.stop();
                box->button(c.press)->click();
                return;
            }
        });
        look.start();
        EXPECT_EQ(app::askToCloseRunningInstance(), c.close);
        EXPECT_EQ(title, QStringLiteral("信息："));
        EXPECT_EQ(text, QStringLiteral("程序已在运行，是否关闭之前？"));
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    }
}
