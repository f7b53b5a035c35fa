/*
 * Moves the function hotkeys and the talk key between capture boxes and the settings. One table
 * ties each function to its two setting keys, and both loading and saving go through it, so the
 * visible text and the decimal code stay paired. The save functions return the parsed number, so
 * the caller can activate the key without reading the settings back.
 */
#include "hotkeys/FunctionHotkeys.h"

#include "storage/IniFile.h"

namespace tarno::hotkeys {

namespace keys = storage::keys;

const std::array<FunctionHotkeySetting, 3> functionHotkeySettings = {{
    {FunctionHotkey::Stop, keys::StopName, keys::StopValue},
    {FunctionHotkey::Crosshair, keys::CrosshairName, keys::CrosshairValue},
    {FunctionHotkey::List, keys::ListName, keys::ListValue},
}};

const FunctionHotkeySetting& settingOf(FunctionHotkey function)
{
    for (const auto& s : functionHotkeySettings)
        if (s.function == function)
            return s;
    // Reached only by a value without a table row; the returned reference has to bind to
    // something, so the Stop row stands in.
    return functionHotkeySettings.front();
}

CaptureBox captureFunctionKey(bool modifierHeld, KeyCode lastMainKey)
{
    if (modifierHeld)
        return {};
    std::string name = keyName(lastMainKey);
    // A key without a name empties the box too, so no code is stored that the user cannot see.
    if (name.empty())
        return {};
    return {name, std::to_string(lastMainKey)};
}

std::array<LoadedFunctionHotkey, 3> loadFunctionHotkeys(const storage::Settings& settings)
{
    std::array<LoadedFunctionHotkey, 3> loaded;
    // The result is filled by table index, so it needs as many elements as the table.
    for (std::size_t i = 0; i < functionHotkeySettings.size(); ++i) {
        const auto& s = functionHotkeySettings[i];
        loaded[i].function = s.function;
        loaded[i].box.text = settings.text(s.name);
        loaded[i].box.codeText = settings.text(s.value);
        loaded[i].value = storage::textToInt(loaded[i].box.codeText);
    }
    return loaded;
}

HotkeyCode saveFunctionHotkey(storage::Settings& settings, FunctionHotkey function, const CaptureBox& box)
{
    const auto& s = settingOf(function);
    settings.setText(s.name, box.text);
    settings.setText(s.value, box.codeText);
    return storage::textToInt(box.codeText);
}

CaptureBox loadTalkKey(const storage::Settings& settings)
{
    return {settings.text(keys::TalkKeyName), settings.text(keys::TalkKeyValue)};
}

int saveTalkKey(storage::Settings& settings, const CaptureBox& box)
{
    settings.setText(keys::TalkKeyName, box.text);
    settings.setText(keys::TalkKeyValue, box.codeText);
    return storage::textToInt(box.codeText);
}

} // namespace tarno::hotkeys
