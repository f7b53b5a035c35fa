#pragma once
// A button that shows a colour and lets the user pick another. Colours are
// kept as stored in the settings: 0x00BBGGRR (255 red, 65280 green).

#include <QColor>
#include <QPushButton>

namespace tarno::hotkeys {

int colourRef(const QColor& colour);
QColor fromColourRef(int ref);

class ColourPicker : public QPushButton {
    Q_OBJECT
public:
    explicit ColourPicker(int colour, QWidget* parent = nullptr);

    int colour() const { return current; }
    void setColour(int colour);

private:
    void pick();

    int current = 0;
};

} // namespace tarno::hotkeys
