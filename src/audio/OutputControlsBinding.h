#pragma once
// Connects the main window's audio controls to the clip player. The window
// creates the controls; this finds them by their design names:
// "输出通道" (QComboBox), "选择框通道二" (QCheckBox), "滑块条输出" and
// "滑块条2" (QSlider). UI thread.

#include "audio/OutputPlayer.h"
#include "storage/Settings.h"

class QWidget;

namespace tarno::audio {

// Fills the channel list and opens the outputs (initialise, then volume 100),
// then binds: choosing a channel switches the device and stores its
// position; the sliders set the volumes; the box is read at each play.
// Controls that are missing are skipped. `player` and `settings` must
// outlive the window.
void bindOutputControls(OutputPlayer& player, storage::Settings& settings, QWidget* mainWindow);

} // namespace tarno::audio
