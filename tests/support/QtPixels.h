#pragma once
// Reads what a window renders, for checks of colours the user would see.

class QColor;
class QRect;
class QWidget;

namespace tarno::test {

// Pixels of exactly `colour` that `window` renders inside `area` (window
// coordinates).
int renderedPixelsOfColour(QWidget* window, const QRect& area, const QColor& colour);

} // namespace tarno::test
