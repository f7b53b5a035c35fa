#pragma once
// The on/off picture button `图形按钮回放` that switches the microphone
// passthrough. It flips itself when clicked; its pictures are drawn here.

#include <QAbstractButton>

namespace tarno::audio {

class PassthroughToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit PassthroughToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarno::audio
