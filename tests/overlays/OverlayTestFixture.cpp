#include "OverlayTestFixture.h"

#include "support/QtEventWait.h"

#include <QApplication>

namespace tarno::test {

cliplist::ClipEntry clip(const std::string& name, const std::string& hotkeyText, int hotkey)
{
    cliplist::ClipEntry e;
    e.name = name;
    e.hotkeyText = hotkeyText;
    e.hotkey = hotkey;
    e.path = "/music/" + name;
    return e;
}

OverlayFixture::~OverlayFixture()
{
    if (overlays.screenListTicked())
        overlays.screenListChosen();
    if (overlays.crosshairTicked())
        overlays.crosshairChosen();
    // Let the closed windows go before the next test looks at the screen.
    processEventsFor(50);
}

bool OverlayFixture::screenShows(int x, int y, Pixel expected)
{
    return waitUntilWithEvents([&] { return screenPixel(x, y) == expected; });
}

} // namespace tarno::test
