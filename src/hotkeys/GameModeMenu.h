#pragma once
// The "游戏模式" menu: "荧屏列表", "屏幕准心", separator, "配色设置".
// The two overlay items carry the tick marks that tell whether an overlay is
// open; their handlers belong to the overlays.

#include <QMenu>

namespace tarno::hotkeys {

class GameModeMenu : public QMenu {
    Q_OBJECT
public:
    explicit GameModeMenu(QWidget* parent = nullptr);

    QAction* screenListItem() const { return screenList; }
    QAction* crosshairItem() const { return crosshair; }
    QAction* colourSettingsItem() const { return colourSettings; }

private:
    QAction* screenList;
    QAction* crosshair;
    QAction* colourSettings;
};

} // namespace tarno::hotkeys
