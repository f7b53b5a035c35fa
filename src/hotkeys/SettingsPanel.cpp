/*
 * Builds the settings panel in code and passes values between its controls and the caller. The
 * constructor stacks the rows from top to bottom with one running row counter, so the order of the
 * blocks is the order on screen. Capture boxes fill themselves from the key last reported through
 * lastMainKey, while save clicks and changes leave as signals and nothing is stored here. Setters
 * write into the controls and getters read back from them, so the controls hold the panel's state.
 */
#include "hotkeys/SettingsPanel.h"

#include "hotkeys/CaptureEdit.h"
#include "hotkeys/ColourPicker.h"
#include "hotkeys/HotkeyDispatch.h"
#include "platform/qt/DesignedWidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace tarno::hotkeys {

namespace {

// One row of the panel: label, value control, save button.
constexpr int labelX = 12, labelWidth = 112;
constexpr int valueX = 124, valueWidth = 118;
// The button ends at 248 + 52 = 300, which leaves the same 12 pixels at the right of the 312 wide
// panel as labelX leaves at the left.
constexpr int saveX = 248, saveWidth = 52;
constexpr int rowHeight = 24, firstRowY = 12, rowStep = 28;

// Rows count from 0: row 0 starts at 12 and row 3 at 12 + 3 * 28 = 96. With a step of 28 and a
// height of 24, 4 pixels stay free between rows.
int rowY(int row)
{
    return firstRowY + row * rowStep;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, int row)
{
    return ui::make<QLabel>(parent, name, QRect(labelX, rowY(row), labelWidth, rowHeight), QString::fromUtf8(text));
}

QPushButton* makeSave(QWidget* parent, const char* name, int row)
{
    return ui::make<QPushButton>(parent, name, QRect(saveX, rowY(row), saveWidth, rowHeight), QStringLiteral("保存"));
}

} // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("外形框设置"));
    setFrameShape(QFrame::Box);
    // A child widget does not paint its own background by default, so the parent would show
    // through between the controls.
    setAutoFillBackground(true);
    // These are the class constants, which hide QWidget::width() and height() here. A further row
    // needs a larger height: the last row is row 8, at 236, and its button ends at 266 of 280.
    resize(width, height);

    struct HotkeyRow {
        FunctionHotkey function;
        const char* label;
        const char* labelText;
        const char* edit;
        const char* save;
        // Points at the panel's member that receives the created box, so one loop can set three
        // different members. edit() relies on all of them being set.
        CaptureEdit** member;
    } rows[] = {
        {FunctionHotkey::Stop, "标签停止", "停止播放快捷键：", "超级编辑框停止", "按钮停止", &stopEdit},
        {FunctionHotkey::List, "标签列表", "显示列表快捷键：", "超级编辑框列表", "按钮列表", &listEdit},
        {FunctionHotkey::Crosshair, "标签准心", "显示准心快捷键：", "超级编辑框准心", "按钮准心", &crosshairEdit},
    };
    int row = 0;
    for (const auto& r : rows) {
        makeLabel(this, r.label, r.labelText, row);
        auto* edit = new CaptureEdit(this);
        edit->setObjectName(QString::fromUtf8(r.edit));
        edit->setGeometry(valueX, rowY(row), valueWidth, rowHeight);
        // Copied because the handlers below outlive the table, which is local to the constructor;
        // capturing r by reference would dangle.
        const FunctionHotkey function = r.function;
        // lastMainKey is looked up at each key press, not now, so the source may be set after
        // construction. Until then the capture gets key 0. The result only goes into the box;
        // saving waits for the button.
        edit->setKeyHandler([this, function](bool modifierHeld) {
            setBox(function, captureFunctionKey(modifierHeld, lastMainKey ? lastMainKey() : 0));
        });
        *r.member = edit;
        connect(makeSave(this, r.save, row), &QPushButton::clicked, this, [this, function] { emit saveClicked(function); });
        ++row;
    }

    struct ColourRow {
        int kind;
        const char* label;
        const char* labelText;
        const char* picker;
        const char* save;
        ColourPicker** member;
    } colours[] = {
        {overlay::ScreenList, "标签列色", "列表字体颜色：", "颜色选择器列表", "按钮列色", &listColour},
        {overlay::Crosshair, "标签准心色", "   准心颜色：", "颜色选择器准心", "按钮准心色", &crosshairColour},
    };
    for (const auto& c : colours) {
        makeLabel(this, c.label, c.labelText, row);
        auto* picker = new ColourPicker(0, this); // the controller shows the colour in use
        picker->setObjectName(QString::fromUtf8(c.picker));
        picker->setGeometry(valueX, rowY(row), valueWidth, rowHeight);
        *c.member = picker;
        // A copy for the same reason as in the hotkey rows. The lambda reads the picker's colour
        // at the click, so the signal carries the colour chosen by then.
        const int kind = c.kind;
        connect(makeSave(this, c.save, row), &QPushButton::clicked, this,
                [this, kind, picker] { emit saveColourClicked(kind, picker->colour()); });
        ++row;
    }

    // The talk key is captured like a function hotkey: one key, no modifier.
    makeLabel(this, "标签说话", "按键说话键：", row);
    talkEdit = new CaptureEdit(this);
    talkEdit->setObjectName(QStringLiteral("超级编辑框说话"));
    talkEdit->setGeometry(valueX, rowY(row), valueWidth, rowHeight);
    talkEdit->setKeyHandler([this](bool modifierHeld) {
        setTalkKeyBox(captureFunctionKey(modifierHeld, lastMainKey ? lastMainKey() : 0));
    });
    connect(makeSave(this, "按钮说话", row), &QPushButton::clicked, this, &SettingsPanel::saveTalkKeyClicked);
    ++row;

    instantBox = ui::make<QCheckBox>(this, "选择框即时快捷键", QRect(labelX, rowY(row), saveX + saveWidth - labelX, rowHeight),
                                     QStringLiteral("按下即触发快捷键（不等30毫秒）"));
    // clicked, not toggled: showing the stored value must not write it back.
    connect(instantBox, &QCheckBox::clicked, this, &SettingsPanel::instantHotkeysToggled);
    ++row;

    normalise = ui::make<QCheckBox>(this, "选择框响度", QRect(labelX, rowY(row), 84, rowHeight), QStringLiteral("响度均衡"));
    normalise->setToolTip(QStringLiteral("每个语音以同一响度播放"));
    target = new QSpinBox(this);
    target->setObjectName(QStringLiteral("数值框响度"));
    target->setGeometry(labelX + 88, rowY(row), 92, rowHeight);
    // setValue() clamps to this range, so a stored -40 would be shown, and returned by
    // soundChoice(), as -30.
    target->setRange(-30, -10);
    target->setSuffix(QStringLiteral(" LUFS"));
    skipSilence = ui::make<QCheckBox>(this, "选择框静音", QRect(labelX + 188, rowY(row), 100, rowHeight), QStringLiteral("跳过静音"));
    skipSilence->setToolTip(QStringLiteral("从声音开始处播放，声音结束即停"));
    // Gives the controls the SoundChoice defaults. It needs all three controls to exist, and it
    // runs before the connections below, so construction reports no change.
    setSoundChoice({});
    // Runs for changes by the user and by setSoundChoice() alike. The loudness box follows the
    // check box in both cases, but only a change made outside setSoundChoice() is reported.
    const auto changed = [this] {
        target->setEnabled(normalise->isChecked());
        if (!showing)
            emit soundChoiceChanged();
    };
    connect(normalise, &QCheckBox::toggled, this, changed);
    connect(skipSilence, &QCheckBox::toggled, this, changed);
    connect(target, &QSpinBox::valueChanged, this, changed);
    ++row;
    // Left of the close button, so the panel keeps its size.
    livePassthrough = ui::make<QCheckBox>(this, "复选框实时直通", QRect(labelX, rowY(row) + 4, 82, 28),
                                          QStringLiteral("实时直通"));
    livePassthrough->setToolTip(QStringLiteral("麦克风声音实时送入虚拟麦克风（约20毫秒）；不勾选则分段送入（约0.4秒）"));

    auto* close = new QPushButton(QStringLiteral("关闭设置窗口"), this);
    close->setObjectName(QStringLiteral("超级按钮4"));
    // Centred: (312 - 120) / 2 = 96, just right of the passthrough box, which ends at 12 + 82 =
    // 94.
    close->setGeometry((width - 120) / 2, rowY(row) + 2, 120, 28);
    connect(close, &QPushButton::clicked, this, &SettingsPanel::closeClicked);
}

void SettingsPanel::setSoundChoice(const SoundChoice& c)
{
    // The setters below emit their change signals synchronously, so the flag must cover all of
    // them; otherwise showing a stored choice would be reported as a user's change, once per
    // differing control.
    showing = true;
    normalise->setChecked(c.normalise);
    target->setValue(c.targetLufs);
    // Set explicitly because toggled is not emitted when the check box already has this state, and
    // no handler is connected yet during construction.
    target->setEnabled(c.normalise);
    skipSilence->setChecked(c.skipSilence);
    showing = false;
}

SettingsPanel::SoundChoice SettingsPanel::soundChoice() const
{
    return {normalise->isChecked(), target->value(), skipSilence->isChecked()};
}

void SettingsPanel::setLastKeySource(std::function<KeyCode()> source)
{
    lastMainKey = std::move(source);
}

CaptureEdit* SettingsPanel::edit(FunctionHotkey function) const
{
    switch (function) {
    case FunctionHotkey::Stop: return stopEdit;
    case FunctionHotkey::List: return listEdit;
    case FunctionHotkey::Crosshair: return crosshairEdit;
    }
    // Reached only by a value outside the three enumerators; callers use the pointer unchecked, so
    // it must not be null.
    return stopEdit;
}

CaptureBox SettingsPanel::box(FunctionHotkey function) const
{
    const CaptureEdit* e = edit(function);
    return {e->text().toStdString(), e->codeText().toStdString()};
}

CaptureBox SettingsPanel::talkKeyBox() const
{
    // Shown text and key code are separate values of the edit; both are needed to restore the box
    // through setTalkKeyBox().
    return {talkEdit->text().toStdString(), talkEdit->codeText().toStdString()};
}

void SettingsPanel::setTalkKeyBox(const CaptureBox& box)
{
    talkEdit->setText(QString::fromStdString(box.text));
    talkEdit->setCodeText(QString::fromStdString(box.codeText));
}

void SettingsPanel::setBox(FunctionHotkey function, const CaptureBox& box)
{
    CaptureEdit* e = edit(function);
    // Plain text: whatever the settings file holds is shown as it is.
    e->setText(QString::fromStdString(box.text));
    // The code is set along with the text, so box() returns the pair that belongs together.
    e->setCodeText(QString::fromStdString(box.codeText));
}

} // namespace tarno::hotkeys
