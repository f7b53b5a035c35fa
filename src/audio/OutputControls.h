#pragma once
// The main window's audio controls as the clip player sees them: the output
// channel list and the dual-output box. The window side implements this;
// the player never sees a widget. UI thread only.

#include <string>

namespace tarno::audio {

class OutputControls {
public:
    virtual ~OutputControls() = default;

    virtual void clearChannels() = 0;
    // Appends an entry; `device` is its item value.
    virtual void addChannel(const std::string& text, int device) = 0;
    // A position outside the list shows no entry as chosen.
    virtual void selectChannel(int position) = 0;
    virtual bool dualOutputTicked() const = 0;
    // Lets pending window events run during a long fill.
    virtual void processEvents() {}
};

} // namespace tarno::audio
