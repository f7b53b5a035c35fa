#pragma once
// Tarno's working window: the clip list, the top button strip, the audio
// panel, the tray icon. Closing hides it; the tray's "退出" destroys it,
// which ends the program.
//
// Controls carry their design names as objectName, so the subsystems that
// own them (audio, hotkeys, game mode, help) find them with findChild in the
// hooks below.

#include "cliplist/ClipCommands.h"
#include "cliplist/ClipImporter.h"
#include "cliplist/ClipList.h"
#include "cliplist/ImportRunner.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QTimer;
class QTreeView;

namespace tarno::audio {
class ClipPlayer;
}
namespace tarno::notify {
class Toasts;
}
namespace tarno::platform {
class Pinyin;
class Shell;
}
namespace tarno::storage {
class Settings;
class StorageLayout;
}

namespace tarno::cliplist {

class ClipSearch;
class ClipTableModel;
class MainWindow;

// What other subsystems plug into the window. Every hook may stay empty.
struct MainWindowHooks {
    using Step = std::function<void(MainWindow&)>;
    // Window creation runs these in this order, between its own steps:
    Step armKeyboard;           // `输入设备1`: background keyboard, 30 ms polling
    Step loadFunctionHotkeys;   // before the clip list is loaded
    Step armRecommendWindow;    // `时钟5`: opens the recommendation page later when an address is set
    Step initialiseOutput;      // `输出通道`, `选择框通道二`, `滑块条输出`, `滑块条2`; volume 100
    Step initialisePassthrough; // `图形按钮回放`
    Step closeSelfCheck;        // last step
    // Later:
    std::function<void()> stopCapture; // at destruction, after the player stopped
    // The hotkey items of the menu "列表".
    Step setHotkey, hotkeysFirst, deleteHotkey, deleteAllHotkeys;
    // Right after the clip list has been loaded.
    Step listLoaded;
    // The gain of a clip's own (the submenu "音量增益" of "列表", -12..+12 dB
    // in steps of 1) and the text of its row's tool tip (plain text), by
    // the clip's path. Empty: no such item, no tool tip.
    std::function<int(const std::string& path)> clipGain;
    std::function<void(const std::string& path, int gainDb)> setClipGain;
    std::function<std::string(const std::string& path)> clipToolTip;
    // "添加文件" asks this for a folder (or an archive); an empty answer
    // cancels. Empty hook: the folder chooser dialog.
    std::function<QString(QWidget*)> chooseFolder;
};

struct MainWindowServices {
    const storage::StorageLayout& layout;
    storage::Settings& settings;
    audio::ClipPlayer& player;
    notify::Toasts& toasts;
    platform::Shell& shell;
    MainWindowHooks hooks = {};
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainWindowServices& services() const { return svc; }
    ClipList& clipList() { return clips; }
    QTreeView* listView() const { return list; }
    // "搜索框": narrows the table to the clips found as the user types
    // (Ctrl+F goes there, Esc empties it). It hides rows from view only: the
    // list, its numbers, hotkeys and file stay as they are, and the commands
    // act on the selected row as shown.
    QLineEdit* searchField() const { return searchBox; }
    void search(const QString& typed);
    QMenu* listMenu() const { return menuList; }
    QMenu* gainMenu() const { return menuGain; }
    QSystemTrayIcon* systemTray() const { return tray; }

    // "Tarno <site> QQ群:<group>", the caption and the tray tip.
    static QString captionText();

    // The list commands, as the menu, buttons and double-click run them.
    void updateListMenu(); // enables the items for the current selection
    void playSelected();
    // Something started playing (here or elsewhere): 时钟1 follows it until it
    // sees the player stopped.
    void followPlayback();
    void stopPlayback();
    void addFolder();
    void addDroppedFiles(const QStringList& paths);
    // Imports run on a worker, one after the other; the window shows their
    // progress and stays usable meanwhile.
    ImportRunner& importRunner() { return *imports; }
    // Destroys the window (later, once every box and dialog open on it has
    // been closed and its loop has returned) and so ends the program.
    void exitProgram();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildListMenu();
    void buildGainMenu();
    void buildTray();
    void syncSelectionToView(int row);
    void dropHiddenSelection();
    void prepareSearch();
    void showNowPlaying();
    void showEmptyListHint();
    void runHook(const MainWindowHooks::Step& hook);
    void finishAdding();
    void showImportProgress(const QString& name, int n, int m);
    void loadPlace();
    void savePlace();

    MainWindowServices svc;
    ClipList clips;
    std::unique_ptr<platform::Pinyin> pinyin;
    std::unique_ptr<ClipSearch> finder;
    ClipCommands commands;
    ClipImporter importer;
    std::unique_ptr<ImportRunner> imports;
    bool adding = false;
    bool ending = false;    // "退出" chosen: closing what is open
    bool readyToGo = false; // nothing runs on this window's stack any more
    bool syncingSelection = false;
    std::optional<QPoint> place; // of the frame, where the user left it
    QTimer* placeSave = nullptr;

    ClipTableModel* model = nullptr;
    QTreeView* list = nullptr;
    QLineEdit* searchBox = nullptr;    // 搜索框
    QTimer* searchPreparing = nullptr; // reads the names' pinyin ahead, a slice at a time
    QWidget* hintPicture = nullptr;    // 图片框2
    QWidget* loadingPicture = nullptr; // 图片框加载
    QProgressBar* progress = nullptr;
    QLabel* importStatus = nullptr;    // the clip being imported, n of m
    QLabel* nowPlayingLabel = nullptr; // 标签播放
    QWidget* nowPlayingPicture = nullptr;    // 图片框1
    QMenu* menuList = nullptr;
    QMenu* menuGain = nullptr; // 音量增益, when the hooks offer it
    QMenu* menuTray = nullptr;
    QSystemTrayIcon* tray = nullptr;
};

} // namespace tarno::cliplist
