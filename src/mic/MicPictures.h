#pragma once
// The wizard's three pictures: a microphone while testing, a tick when the
// user heard himself, a cross when no device was left.

#include <QPixmap>

namespace tarno::mic {

enum class MicPicture { Start, Success, Failure };

QPixmap micPicture(MicPicture which, int size = 96);

} // namespace tarno::mic
