/*
 * Converts between QColor and the 0x00BBGGRR number, and keeps the button's background in step
 * with the number it holds.
 */
#include "hotkeys/ColourPicker.h"

#include <QColorDialog>

namespace tarno::hotkeys {

int colourRef(const QColor& c)
{
    // Red 1, green 2, blue 3 give 1 + 512 + 196608 = 197121; alpha is dropped.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QColor fromColourRef(int ref)
{
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

ColourPicker::ColourPicker(int colour, QWidget* parent) : QPushButton(parent)
{
    setColour(colour);
    connect(this, &QPushButton::clicked, this, &ColourPicker::pick);
}

void ColourPicker::setColour(int colour)
{
    current = colour;
    setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080;").arg(fromColourRef(colour).name()));
}

void ColourPicker::pick()
{
    QColor chosen = QColorDialog::getColor(fromColourRef(current), window());
    // A cancelled dialog returns an invalid colour.
    if (chosen.isValid())
        setColour(colourRef(chosen));
}

} // namespace tarno::hotkeys
