#pragma once
// A controller over a temporary settings file, clip rows the test sets and
// a toast recorder; closes both overlays afterwards.

#include "cliplist/ClipEntry.h"
#include "notify/Toasts.h"
#include "overlays/OverlayController.h"
#include "storage/Settings.h"
#include "support/ScreenPixels.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarno::test {

struct ToastCall {
    std::string title, body, source;
    int seconds;
    std::string detailTarget;
    int reserved, iconKind, closeOnClick, holdWhileHovered, translucent;
};

class RecordingToasts : public notify::Toasts {
public:
    int ShowToast(const std::string& title, const std::string& body, const std::string& source, int seconds,
                  const std::string& detailTarget, int reserved, int iconKind, int closeOnClick, int holdWhileHovered,
                  int translucent) override
    {
        calls.push_back({title, body, source, seconds, detailTarget, reserved, iconKind, closeOnClick,
                         holdWhileHovered, translucent});
        return 1;
    }
    void CloseToast() override {}

    std::vector<ToastCall> calls;
};

cliplist::ClipEntry clip(const std::string& name, const std::string& hotkeyText, int hotkey);

class OverlayFixture : public ::testing::Test {
protected:
    ~OverlayFixture() override;

    // Waits until the screen shows `expected` at x, y (the X server paints
    // asynchronously).
    static bool screenShows(int x, int y, Pixel expected);

    TempDir dir;
    storage::Settings settings{dir.file("Duro.ini")};
    RecordingToasts toasts;
    std::vector<cliplist::ClipEntry> rows;
    overlays::OverlayController overlays{nullptr, settings, toasts, [this] { return rows; }};
};

} // namespace tarno::test
