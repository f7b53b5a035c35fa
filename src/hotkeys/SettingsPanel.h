#pragma once
// The main window's settings panel "外形框设置": the three function-hotkey
// capture boxes with their save buttons, the two game-mode colours with
// theirs, and "关闭设置窗口". It only shows values and reports clicks; the
// hotkey controller decides what a click does.

#include "hotkeys/FunctionHotkeys.h"

#include <QFrame>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tarno::hotkeys {

class CaptureEdit;
class ColourPicker;

class SettingsPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int width = 312;
    static constexpr int height = 216;
    explicit SettingsPanel(QWidget* parent = nullptr);

    // The key the main window's device reported last, read by the capture
    // boxes when a key goes down in them.
    void setLastKeySource(std::function<KeyCode()> lastMainKey);

    CaptureBox box(FunctionHotkey function) const;
    void setBox(FunctionHotkey function, const CaptureBox& box);
    CaptureEdit* edit(FunctionHotkey function) const;
    ColourPicker* listColourPicker() const { return listColour; }
    ColourPicker* crosshairColourPicker() const { return crosshairColour; }
    // "实时直通": the microphone passthrough live or in chunks; the program
    // wires it to the setting and the passthrough.
    QCheckBox* livePassthroughBox() const { return livePassthrough; }

signals:
    void saveClicked(tarno::hotkeys::FunctionHotkey function);
    // `kind` as in overlay:: of HotkeyDispatch.h.
    void saveColourClicked(int kind, int colour);
    void closeClicked();

private:
    CaptureEdit* stopEdit;
    CaptureEdit* listEdit;
    CaptureEdit* crosshairEdit;
    ColourPicker* listColour;
    ColourPicker* crosshairColour;
    QCheckBox* livePassthrough;
    std::function<KeyCode()> lastMainKey;
};

} // namespace tarno::hotkeys
