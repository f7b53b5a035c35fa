#pragma once
// The 343 x 142 notice window. It only shows a toast's content and reports
// clicks; when it moves and when it closes is decided by the ToastNotifier.

#include "notify/ToastContent.h"

#include <QWidget>

class QLabel;

namespace tarno::notify {

class ToastWindow : public QWidget {
    Q_OBJECT
public:
    explicit ToastWindow(QWidget* parent = nullptr);

    // Fills every label, the picture and the details button, and sets the
    // window's opacity. Call before the window is shown.
    void showContent(const ToastContent& content);

    void setArrowVisible(bool visible);

    // True when the topmost window under the pointer is this toast (another
    // window lying over it does not count).
    bool isUnderPointer() const;

    // The picture for an icon kind, or a null pixmap outside 1..4.
    static QPixmap picture(int iconKind);

signals:
    void bodyPressed();    // left button pressed anywhere on the toast's body
    void arrowClicked();   // the close arrow
    void detailsClicked(); // "详情"

private:
    QLabel* titleLabel;
    QLabel* bodyLabel;
    QLabel* sourceLabel;
    QLabel* pictureBox;
    QWidget* detailButton;
    QWidget* arrowButton;
};

} // namespace tarno::notify
