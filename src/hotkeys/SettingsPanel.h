#pragma once
// The main window's settings panel "外形框设置": the three function-hotkey
// capture boxes with their save buttons, the two game-mode colours with
// theirs, the talk key's capture box with its save button, the instant
// hotkeys box, and "关闭设置窗口". It only shows values and reports clicks; the
// hotkey controller decides what a click does.

#include "hotkeys/FunctionHotkeys.h"

#include <QFrame>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tarno::hotkeys {

class CaptureEdit;
class ColourPicker;

class SettingsPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int width = 312;
    static constexpr int height = 280;
    explicit SettingsPanel(QWidget* parent = nullptr);

    // The key the main window's device reported last, read by the capture
    // boxes when a key goes down in them.
    void setLastKeySource(std::function<KeyCode()> lastMainKey);

    CaptureBox box(FunctionHotkey function) const;
    void setBox(FunctionHotkey function, const CaptureBox& box);
    CaptureEdit* edit(FunctionHotkey function) const;
    ColourPicker* listColourPicker() const { return listColour; }
    ColourPicker* crosshairColourPicker() const { return crosshairColour; }
    CaptureBox talkKeyBox() const;
    void setTalkKeyBox(const CaptureBox& box);
    CaptureEdit* talkKeyEdit() const { return talkEdit; }
    QCheckBox* instantHotkeysBox() const { return instantBox; }

    // The sound row: every clip at one loudness (and the loudness aimed at,
    // LUFS), clips starting with their sound. Shown without a signal.
    struct SoundChoice {
        bool normalise = true;
        int targetLufs = -18;
        bool skipSilence = true;
        bool operator==(const SoundChoice&) const = default;
    };
    void setSoundChoice(const SoundChoice& choice);
    SoundChoice soundChoice() const;

    // "实时直通": the microphone passthrough live or in chunks; the program
    // wires it to the setting and the passthrough.
    QCheckBox* livePassthroughBox() const { return livePassthrough; }

signals:
    void saveClicked(tarno::hotkeys::FunctionHotkey function);
    // `kind` as in overlay:: of HotkeyDispatch.h.
    void saveColourClicked(int kind, int colour);
    void saveTalkKeyClicked();
    // The user ticked or unticked the instant hotkeys box.
    void instantHotkeysToggled(bool on);
    void closeClicked();
    // The user changed the sound row (applied at once, no save button).
    void soundChoiceChanged();

private:
    CaptureEdit* stopEdit;
    CaptureEdit* listEdit;
    CaptureEdit* crosshairEdit;
    ColourPicker* listColour;
    ColourPicker* crosshairColour;
    CaptureEdit* talkEdit;
    QCheckBox* instantBox;
    QCheckBox* normalise;
    QSpinBox* target;
    QCheckBox* skipSilence;
    bool showing = false;
    QCheckBox* livePassthrough;
    std::function<KeyCode()> lastMainKey;
};

} // namespace tarno::hotkeys
