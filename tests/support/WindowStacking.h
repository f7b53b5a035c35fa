#pragma once
// The X screen's stacking order, for checks of which window covers which.

namespace tarno::test {

// Whether the top-level window holding `upper` (its window manager frame, or
// the window itself) stands above the one holding `lower`. False when either
// cannot be found.
bool isStackedAbove(unsigned long upper, unsigned long lower);

} // namespace tarno::test
