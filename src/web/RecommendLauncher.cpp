#include "web/RecommendLauncher.h"

#include "notify/MessageBox.h"
#include "web/RecommendAddress.h"
#include "web/RecommendWindowFactory.h"
#include "web/WebAddress.h"

#include <QDir>
#include <QDebug>
#include <QPluginLoader>
#include <QTimer>
#include <QWidget>

namespace tarno::web {
namespace {

constexpr int OpenDelayMs = 5000;

} // namespace

RecommendLauncher::RecommendLauncher(QWidget* owner, platform::Shell& shell, std::string address, QString pluginFolder)
    : QObject(owner), owner(owner), shell(shell), address(std::move(address)), pluginFolder(std::move(pluginFolder)),
      delay(new QTimer(this))
{
    setObjectName(QStringLiteral("RecommendLauncher"));
    delay->setObjectName(QStringLiteral("时钟5"));
    delay->setSingleShot(true);
    delay->setInterval(OpenDelayMs);
    connect(delay, &QTimer::timeout, this, &RecommendLauncher::openWindow);
}

QString RecommendLauncher::pluginName()
{
    return QStringLiteral("tarno_web_plugin");
}

bool RecommendLauncher::arm()
{
    if (isBlankAddress(address) || used)
        return false;
    delay->start();
    return true;
}

bool RecommendLauncher::openWindow()
{
    delay->stop();
    if (isBlankAddress(address) || used)
        return false;
    used = true;

    // An absolute path: the plugin must come from Tarno's own folder, never
    // from a library search path. The loader adds the platform's prefix and
    // suffix. The library stays loaded for the rest of the run: the web
    // engine cannot be unloaded safely.
    QPluginLoader loader(QDir(pluginFolder).absoluteFilePath(pluginName()));
    auto* factory = qobject_cast<RecommendWindowFactory*>(loader.instance());
    if (!factory) {
        // Not the user's concern (the window is an extra), but a developer
        // looking for the missing window should find why.
        qWarning("recommendation window not opened: %s", qPrintable(loader.errorString()));
        return false;
    }

    RecommendScriptHandlers handlers;
    // The window may outlive this launcher while its owner is torn down; the
    // shell belongs to the program and outlives both.
    handlers.openLink = [target = &shell](const QString& text) { openLink(*target, text); };
    handlers.showMessage = &RecommendLauncher::showMessage;
    QWidget* window = factory->createRecommendWindow(owner, QString::fromStdString(address), std::move(handlers));
    if (!window)
        return false;
    opened = window;
    window->show();
    emit windowOpened(window);
    return true;
}

void RecommendLauncher::openLink(platform::Shell& shell, const QString& text)
{
    const std::string target = text.toStdString();
    if (isWebAddress(target))
        shell.open(target);
}

void RecommendLauncher::showMessage(QWidget* window, const QString& text)
{
    notify::showMessage(window, text, QMessageBox::Information, QMessageBox::Ok, QStringLiteral("客服君"));
}

} // namespace tarno::web
