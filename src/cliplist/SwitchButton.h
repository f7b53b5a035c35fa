#pragma once
// A two-state picture button drawn as a sliding switch: green "开" when on,
// red "关" when off. A click flips it.

#include <QAbstractButton>

namespace tarno::cliplist {

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(bool on, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarno::cliplist
