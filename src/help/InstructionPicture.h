#pragma once
// The FAQ window's pictures, drawn by the program so their text is sharp on
// any screen and comes from the same texts as the rest of the program.

#include <QPixmap>
#include <QSize>

#include <string>

namespace tarno::help {

// Size of the instruction picture in device-independent pixels.
inline constexpr QSize InstructionPictureSize{1448, 546};

// A sketch of the main window with its game-mode menu on the left; the
// product name with the site, the question-and-answer table and the notes
// on the right.
QPixmap instructionPicture(const std::string& siteAddress, qreal devicePixelRatio);

// The small tip picture beside "打赏一点呗".
QPixmap tipPicture(QSize size, qreal devicePixelRatio);

} // namespace tarno::help
