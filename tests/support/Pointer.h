#pragma once
// Real pointer input on the test display through xdotool, as a user's
// mouse would give it: the server decides which window gets it.

namespace tarno::test {

bool movePointer(int x, int y);
// Moves there and clicks the left button.
bool clickAt(int x, int y);

} // namespace tarno::test
