/*
 * Builds the whole menu in its constructor; the items belong to the menu, and other code connects
 * to them through the accessors.
 */
#include "hotkeys/GameModeMenu.h"

namespace tarno::hotkeys {

GameModeMenu::GameModeMenu(QWidget* parent) : QMenu(QStringLiteral("游戏模式"), parent)
{
    setObjectName(QStringLiteral("游戏模式"));
    screenList = addAction(QStringLiteral("荧屏列表"));
    screenList->setObjectName(QStringLiteral("荧屏列表"));
    // Checkable, so a click flips the tick before triggered is emitted.
    screenList->setCheckable(true);
    crosshair = addAction(QStringLiteral("屏幕准心"));
    crosshair->setObjectName(QStringLiteral("屏幕准心"));
    crosshair->setCheckable(true);
    addSeparator();
    colourSettings = addAction(QStringLiteral("配色设置"));
    colourSettings->setObjectName(QStringLiteral("配色设置"));
}

} // namespace tarno::hotkeys
