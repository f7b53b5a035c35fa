#pragma once
// The hotkey switch "图形按钮快捷开关": a sliding switch, red "OFF" / green
// "ON". A click flips it. It starts on at every program start and is never
// stored.

#include <QAbstractButton>

namespace tarno::hotkeys {

class HotkeySwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit HotkeySwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarno::hotkeys
