#pragma once
// Opens the recommendation window once, five seconds after the main window
// has been created, when there is an address to show. The web plugin is
// loaded only at that moment; without an address, or without the plugin,
// nothing happens at all.

#include "platform/Shell.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

class QTimer;
class QWidget;

namespace tarno::web {

class RecommendLauncher : public QObject {
    Q_OBJECT
public:
    // `owner` is the main window: it owns this launcher, its timer and the
    // window. `address` comes from recommendAddress(). The plugin is looked
    // for in `pluginFolder` only.
    RecommendLauncher(QWidget* owner, platform::Shell& shell, std::string address,
                      QString pluginFolder = QCoreApplication::applicationDirPath());

    // Starts 时钟5 when the address is not blank; returns whether it did.
    bool arm();

    // Opens the window now (the timer's job); false when the address is blank,
    // the window was opened before, or the plugin cannot be loaded.
    bool openWindow();

    QTimer* timer() const { return delay; }
    QWidget* window() const { return opened; }

    // The plugin library's base name, without prefix or suffix.
    static QString pluginName();

signals:
    void windowOpened(QWidget* window);

private:
    static void openLink(platform::Shell& shell, const QString& text);
    static void showMessage(QWidget* window, const QString& text);

    QWidget* owner;
    platform::Shell& shell;
    std::string address;
    QString pluginFolder;
    QTimer* delay; // 时钟5
    bool used = false;
    QPointer<QWidget> opened;
};

} // namespace tarno::web
