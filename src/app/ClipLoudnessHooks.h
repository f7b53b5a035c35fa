#pragma once
// How the main window meets the clips' loudness: clips in the list are
// measured in the background, clips added are measured first, the list's
// menu sets a clip's own gain and its rows show what was measured.
//
// UI thread only.

#include "audio/ClipLoudness.h"

#include <functional>

namespace tarno::cliplist {
struct MainWindowHooks;
}
namespace tarno::hotkeys {
class SettingsPanel;
}
namespace tarno::storage {
class Settings;
}

namespace tarno::app {

// A ClipLoudness::Post that runs its function later on the UI thread.
audio::ClipLoudness::Post postToUiThread();

void addLoudnessHooks(cliplist::MainWindowHooks& hooks, audio::ClipLoudness& loudness);

// The settings panel's sound row shows the choice in use; a change there
// applies from the next clip on and is stored in Duro.ini at once.
void connectSoundSettings(hotkeys::SettingsPanel& panel, audio::ClipLoudness& loudness, storage::Settings& settings);

} // namespace tarno::app
