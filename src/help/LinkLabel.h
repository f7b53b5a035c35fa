#pragma once
// A transparent label that acts on a left button press anywhere in its area,
// not only on its text: the whole line is the link.

#include <QLabel>

namespace tarno::help {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace tarno::help
