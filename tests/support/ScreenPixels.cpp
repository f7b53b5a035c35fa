/*
 * Opens a connection for each query, fetches a 1x1 image from the root window and scales its
 * colour channels to 0..255 by the image's masks.
 */
#include "support/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace tarno::test {
namespace {

int channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    // A 5-bit channel with mask 0xf800 has shift 11 and max 31, so a value of 16 becomes 16 * 255
    // / 31 = 131.
    return static_cast<int>(value * 255 / max);
}

} // namespace

std::optional<Pixel> screenPixel(int x, int y)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::nullopt;
    std::optional<Pixel> result;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
        const unsigned long p = XGetPixel(image, 0, 0);
        result = Pixel{channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)};
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return result;
}

} // namespace tarno::test
