#pragma once
// A main window over a fresh documents folder, with a recording player,
// recording toasts and hooks that note the order they run in.

#include "Fakes.h"
#include "cliplist/MainWindow.h"
#include "platform/Shell.h"
#include "storage/Settings.h"
#include "storage/StorageLayout.h"
#include "support/QtEventWait.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace tarno::test {

struct NoShell : platform::Shell {
    void open(const std::string&) override {}
};

// Delivers a drop of these local files to `target`, as the desktop would.
inline void dropFiles(QWidget* target, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

class WindowFixture : public ::testing::Test {
protected:
    TempDir dir;
    storage::StorageLayout layout{platform::Paths{dir.file("Documents"), dir.path(), dir.path()}};
    storage::Settings settings{layout.settingsFile()};
    RecordingPlayer player;
    RecordingToasts toasts;
    NoShell shell;
    std::unique_ptr<cliplist::MainWindow> window;

    cliplist::MainWindowServices services(cliplist::MainWindowHooks hooks = {})
    {
        return cliplist::MainWindowServices{layout, settings, player, toasts, shell, std::move(hooks)};
    }
    cliplist::MainWindow& open(cliplist::MainWindowHooks hooks = {})
    {
        window = std::make_unique<cliplist::MainWindow>(services(std::move(hooks)));
        return *window;
    }
    template <typename T = QWidget>
    T* control(const char* designName) const
    {
        return window->findChild<T*>(QString::fromUtf8(designName));
    }
    // A clip file in a source folder outside the music folder.
    QString sourceClip(const std::string& name, const std::string& bytes = "RIFF")
    {
        dir.write("src/" + name, bytes);
        return QString::fromStdString(dir.file("src/" + name));
    }
};

} // namespace tarno::test
