/*
 * Renders part of a widget into an image and counts the pixels that match a colour exactly.
 */
#include "support/QtPixels.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace tarno::test {

int renderedPixelsOfColour(QWidget* window, const QRect& area, const QColor& colour)
{
    const QImage image = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    // QColor made from a pixel value is opaque, so a colour with alpha below 255 matches nothing.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == colour;
    return n;
}

} // namespace tarno::test
