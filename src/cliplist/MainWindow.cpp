#include "cliplist/MainWindow.h"

#include "audio/ClipPlayer.h"
#include "cliplist/Artwork.h"
#include "cliplist/ClipSearch.h"
#include "cliplist/ClipTableModel.h"
#include "cliplist/FileDropTarget.h"
#include "cliplist/SwitchButton.h"
#include "storage/Settings.h"
#include "storage/StorageLayout.h"
#include "tarno/BuildSettings.h"
#include "platform/Pinyin.h"
#include "platform/qt/DesignedWidgets.h"
#include "platform/qt/NestedLoops.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMoveEvent>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>

namespace tarno::cliplist {
namespace {

using ui::make;

QFrame* makeFrame(QWidget* parent, const char* designName, QRect place)
{
    auto* f = make<QFrame>(parent, designName, place);
    f->setFrameShape(QFrame::Box);
    f->setFrameShadow(QFrame::Plain);
    // The selector names this one frame, so the colour does not spread to frames inside it.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { color: #c8ccd4; }").arg(f->objectName()));
    return f;
}

QLabel* makeLabel(QWidget* parent, const char* designName, QRect place, const char* caption)
{
    return ui::makePlainLabel(parent, designName, place, QString::fromUtf8(caption));
}

QPushButton* makeButton(QWidget* parent, const char* designName, QRect place, const char* caption)
{
    auto* b = make<QPushButton>(parent, designName, place);
    b->setText(QString::fromUtf8(caption));
    return b;
}

QSlider* makeVolumeSlider(QWidget* parent, const char* designName, QRect place)
{
    auto* s = make<QSlider>(parent, designName, place, Qt::Horizontal);
    // The range comes before the value: a new slider ends at 99 and would cut 100 down to it.
    s->setRange(1, 100);
    s->setPageStep(5);
    s->setSingleStep(1);
    s->setValue(100);
    return s;
}

QTreeView* makeReportList(QWidget* parent, const char* designName, QRect place)
{
    auto* v = make<QTreeView>(parent, designName, place);
    v->setRootIsDecorated(false);
    v->setItemsExpandable(false);
    v->setUniformRowHeights(true);
    v->setAllColumnsShowFocus(true);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setTextElideMode(Qt::ElideRight);
    v->header()->setStretchLastSection(false);
    v->header()->setSectionsMovable(false);
    return v;
}

// The chooser of "添加文件": a folder, or a voice pack's archive in its
// place (double-clicked, or typed and accepted).
class ImportChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QString chosen() const { return archive.isEmpty() && !selectedFiles().isEmpty() ? selectedFiles().first() : archive; }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1) {
            const QFileInfo info(files.first());
            if (info.isFile() && isArchiveName(info.fileName().toStdString())) {
                archive = info.absoluteFilePath();
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString archive;
};

QTimer* makeTimer(QObject* parent, const char* designName, int intervalMs)
{
    // The timer is left stopped; whoever needs it starts it, and some code here finds it by this
    // object name.
    auto* t = new QTimer(parent);
    t->setObjectName(QString::fromUtf8(designName));
    t->setInterval(intervalMs);
    return t;
}

} // namespace

QString MainWindow::captionText()
{
    // Passing both values to one arg call fills them in a single pass, so a "%1" or "%2" inside
    // the first is not replaced again.
    return QStringLiteral("Tarno %1 QQ群:%2")
        .arg(QString::fromUtf8(build::SiteAddress), QString::fromUtf8(build::CommunityGroupNumber));
}

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QWidget(parent), svc(std::move(services)), clips(svc.layout.listFile()), pinyin(platform::makePinyin()),
      finder(std::make_unique<ClipSearch>(clips, *pinyin)),
      commands(clips, svc.player, svc.toasts, svc.layout), importer(clips, svc.toasts, svc.layout),
      imports(std::make_unique<ImportRunner>(importer))
{
    setObjectName(QStringLiteral("MainWindow"));
    setFixedSize(563, 729);
    loadPlace();
    buildControls();
    buildListMenu();

    // Creation, in the order the other subsystems rely on.
    runHook(svc.hooks.armKeyboard);

    auto* dropOnList = new FileDropTarget(findChild<QWidget*>(QStringLiteral("外形框1")));
    dropOnList->setObjectName(QStringLiteral("拖放对象1"));
    dropOnList->bind(list);
    // Queued: the drag source waits until the drop returns, so the copying
    // runs after it rather than inside it.
    connect(dropOnList, &FileDropTarget::filesDropped, this, &MainWindow::addDroppedFiles, Qt::QueuedConnection);
    auto* dropOnHint = new FileDropTarget(findChild<QWidget*>(QStringLiteral("外形框1")));
    dropOnHint->setObjectName(QStringLiteral("拖放对象2"));
    dropOnHint->bind(hintPicture);
    connect(dropOnHint, &FileDropTarget::filesDropped, this, &MainWindow::addDroppedFiles, Qt::QueuedConnection);

    runHook(svc.hooks.loadFunctionHotkeys);
    clips.LoadClipList();
    runHook(svc.hooks.listLoaded);

    setWindowTitle(captionText());

    runHook(svc.hooks.armRecommendWindow);

    runHook(svc.hooks.initialiseOutput);
    runHook(svc.hooks.initialisePassthrough);
    buildTray();
    runHook(svc.hooks.closeSelfCheck);

    showEmptyListHint();
}

MainWindow::~MainWindow()
{
    if (placeSave->isActive())
        savePlace();
    // Before anything it lists into goes: what it copied is listed and saved.
    imports->cancelAll();
    svc.player.stop();
    if (svc.hooks.stopCapture)
        svc.hooks.stopCapture();
    if (tray)
        tray->hide();
    // The model listens to the clip list, which goes before the children do.
    list->setModel(nullptr);
    delete model;
    model = nullptr;
    ui::clearProgramEnding();
}

void MainWindow::runHook(const MainWindowHooks::Step& hook)
{
    if (hook)
        hook(*this);
}

void MainWindow::buildControls()
{
    // Top bar
    QFrame* top = makeFrame(this, "外形框4", {-3, -1, 562, 28});
    auto* addButton = makeButton(top, "超级按钮3", {3, 2, 85, 24}, "添加文件");
    auto* playButton = makeButton(top, "超级按钮1", {88, 2, 82, 24}, "播放");
    auto* stopButton = makeButton(top, "超级按钮2", {170, 2, 79, 24}, "停止");
    makeButton(top, "超级按钮7", {249, 2, 90, 24}, "游戏模式");
    makeButton(top, "超级按钮6", {339, 2, 58, 24}, "设置");
    makeButton(top, "超级按钮5", {397, 2, 164, 24}, "2.1新版使用说明(必看)");
    connect(addButton, &QPushButton::clicked, this, &MainWindow::addFolder);
    connect(playButton, &QPushButton::clicked, this, &MainWindow::playSelected);
    connect(stopButton, &QPushButton::clicked, this, &MainWindow::stopPlayback);

    // The clip list
    list = makeReportList(this, "list", {0, 25, 560, 551});
    model = new ClipTableModel(clips, finder.get(), this);
    if (svc.hooks.clipToolTip)
        model->setToolTips([this](int row) { return svc.hooks.clipToolTip(clips.cell(row, Column::Path)); });
    list->setModel(model);
    list->setColumnWidth(0, 30);
    list->setColumnWidth(1, 390);
    list->setColumnWidth(2, 122);
    list->setColumnHidden(3, true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncingSelection || model->changingRows())
            return;
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        clips.setSelection(rows.isEmpty() ? -1 : model->listRow(rows.first().row()));
    });
    connect(model, &ClipTableModel::selectionRequested, this, &MainWindow::syncSelectionToView);
    // While rows come and go the view moves its own selection (to the next
    // row after a delete, say); the clip list decides, so the view follows it.
    // A rebuilt list keeps the selected index, which may now hold a clip the
    // search hides: then nothing is selected.
    connect(model, &ClipTableModel::rowsSettled, this, [this] {
        syncSelectionToView(clips.selection());
        dropHiddenSelection();
    });
    // Halfway through a move the selected clip may sit in a hidden row for a
    // moment; the view only follows, the move selects where the clip went.
    connect(model, &ClipTableModel::shownRowsChanged, this, [this] { syncSelectionToView(clips.selection()); });
    connect(model, &ClipTableModel::scrollRequested, this, [this](int row) {
        if (const int shown = model->viewRow(row); shown >= 0)
            list->scrollTo(model->index(shown, 0));
    });
    connect(list, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        clips.setSelection(model->listRow(index.row()));
        playSelected();
    });
    connect(list, &QTreeView::customContextMenuRequested, this, [this] {
        updateListMenu();
        menuList->popup(QCursor::pos());
    });

    // Bottom panel
    QFrame* panel = makeFrame(this, "外形框2", {0, 576, 560, 104});
    makeLabel(panel, "标签7", {8, 5, 88, 24}, "语音输出音量：");
    makeVolumeSlider(panel, "滑块条输出", {92, 12, 456, 16});
    makeLabel(panel, "标签8", {8, 27, 88, 24}, "二号输出音量：");
    makeVolumeSlider(panel, "滑块条2", {92, 32, 456, 16});
    makeLabel(panel, "标签6", {8, 48, 88, 24}, "音频输出通道：");
    make<QComboBox>(panel, "输出通道", {96, 48, 344, 25});
    makeButton(panel, "超级按钮9", {440, 48, 106, 24}, "语音包下载");
    auto* dual = make<QCheckBox>(panel, "选择框通道二", {8, 76, 272, 24});
    dual->setText(QStringLiteral("双通道输出"));
    dual->setChecked(true);
    nowPlayingPicture = make<AnimatedPicture>(panel, "图片框1", {114, 82, 24, 16}, nowPlayingFrames(), 300);
    nowPlayingPicture->hide();
    nowPlayingLabel = makeLabel(panel, "标签播放", {137, 75, 127, 24}, "");
    auto* mic = makeButton(panel, "超级按钮8", {286, 76, 24, 24}, "");
    mic->setIcon(microphoneIcon());
    mic->setToolTip(QStringLiteral("麦克风调节"));
    mic->setAccessibleName(QStringLiteral("麦克风调节"));
    for (auto [name, x] : {std::pair{"外形框5", 309}, std::pair{"外形框3", 427}}) {
        auto* line = make<QFrame>(panel, name, {x, 80, 1, 15});
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Plain);
    }
    makeLabel(panel, "标签播放2", {317, 76, 51, 24}, "双声同步");
    make<SwitchButton>(panel, "图形按钮回放", {371, 78, 48, 20}, false);
    makeLabel(panel, "标签播放1", {432, 76, 64, 24}, "快捷键开关");
    make<SwitchButton>(this, "图形按钮快捷开关", {500, 653, 48, 20}, true);

    // Below the bottom panel, where the window has room to spare.
    searchBox = make<QLineEdit>(this, "搜索框", {8, 688, 540, 26});
    searchBox->setPlaceholderText(QStringLiteral("搜索（拼音、首字母）"));
    searchBox->setClearButtonEnabled(true);
    connect(searchBox, &QLineEdit::textChanged, this, &MainWindow::search);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        searchBox->setFocus(Qt::ShortcutFocusReason);
        searchBox->selectAll();
    });
    auto* empty = new QShortcut(QKeySequence(Qt::Key_Escape), searchBox, nullptr, nullptr, Qt::WidgetShortcut);
    connect(empty, &QShortcut::activated, searchBox, &QLineEdit::clear);
    // Reading pinyin costs some 20 µs a name: once the user heads for the
    // field, the names are read between events, so typing finds them ready.
    searchPreparing = new QTimer(this);
    searchPreparing->setInterval(0);
    connect(searchPreparing, &QTimer::timeout, this, &MainWindow::prepareSearch);
    searchBox->installEventFilter(this);

    // Over the list
    auto* hint = make<QLabel>(this, "图片框2", {128, 200, 280, 288});
    hint->setPixmap(emptyListHint(QString::fromUtf8(build::SiteAddress)));
    hintPicture = hint;
    loadingPicture = make<AnimatedPicture>(this, "图片框加载", {240, 296, 40, 40}, loadingFrames(), 100);
    loadingPicture->hide();
    progress = make<QProgressBar>(this, "进度条1", {168, 352, 200, 16});
    progress->setTextVisible(false);
    progress->hide();
    importStatus = makeLabel(this, "标签导入", {88, 370, 360, 20}, "");
    importStatus->setAlignment(Qt::AlignCenter);
    importStatus->setAutoFillBackground(true);
    importStatus->hide();
    connect(imports.get(), &ImportRunner::jobStarted, this, [this] {
        showImportProgress({}, 0, 0);
        for (QWidget* w : {loadingPicture, static_cast<QWidget*>(progress), static_cast<QWidget*>(importStatus)}) {
            w->show();
            w->raise();
        }
    });
    connect(imports.get(), &ImportRunner::progressed, this, &MainWindow::showImportProgress);
    connect(imports.get(), &ImportRunner::idle, this, [this] {
        progress->hide();
        importStatus->hide();
        loadingPicture->hide();
    });

    // Work lists and the holder of the non-visual parts, outside the client area.
    make<QTreeWidget>(this, "listA", {1264, 152, 280, 615});
    make<QTreeWidget>(this, "listB", {1336, 112, 256, 615});
    QFrame* holder = makeFrame(this, "外形框1", {1592, 280, 152, 216});
    auto* keyboard = new QObject(holder);
    keyboard->setObjectName(QStringLiteral("输入设备1"));

    // Timers
    QTimer* nowPlayingTimer = makeTimer(this, "时钟1", 500);
    connect(nowPlayingTimer, &QTimer::timeout, this, &MainWindow::showNowPlaying);
    QTimer* hintTimer = makeTimer(holder, "时钟2", 500);
    connect(hintTimer, &QTimer::timeout, this, &MainWindow::showEmptyListHint);
    hintTimer->start();
    // An idle Tarno is woken by no timer: 时钟1 runs from a play until it sees
    // the player stopped, 时钟2 once after each change of the list; 时钟3 (the
    // memory trim) and 时钟4 (the on-screen list) are started by their owners.
    clips.addListener([hintTimer](const ClipListChange&) { hintTimer->start(); });
    makeTimer(this, "时钟3", 10000);
    makeTimer(this, "时钟4", 50);
}

void MainWindow::buildListMenu()
{
    menuList = new QMenu(this);
    menuList->setObjectName(QStringLiteral("列表"));
    auto add = [this](const char* text, std::function<void()> run) {
        QAction* a = menuList->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(text));
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    };
    auto hook = [this](MainWindowHooks::Step MainWindowHooks::*member) {
        return [this, member] { runHook(svc.hooks.*member); };
    };
    add("设置快捷键", hook(&MainWindowHooks::setHotkey));
    menuList->addSeparator();
    add("快捷键靠前", hook(&MainWindowHooks::hotkeysFirst));
    add("上移", [this] { clips.moveUp(); });
    add("下移", [this] { clips.moveDown(); });
    if (svc.hooks.clipGain && svc.hooks.setClipGain)
        buildGainMenu();
    menuList->addSeparator();
    add("删除快捷键", hook(&MainWindowHooks::deleteHotkey));
    add("删除此条音频", [this] { commands.deleteClip(); });
    add("删除所有快捷键", hook(&MainWindowHooks::deleteAllHotkeys));
    menuList->addSeparator();
    // The folder it would empty is the one an import writes into.
    add("清空列表", [this] {
        imports->cancelAll();
        commands.clearList();
    });
}

void MainWindow::buildGainMenu()
{
    menuGain = menuList->addMenu(QStringLiteral("音量增益"));
    menuGain->setObjectName(QStringLiteral("音量增益"));
    menuGain->menuAction()->setObjectName(QStringLiteral("音量增益"));
    auto* group = new QActionGroup(menuGain);
    for (int db = 12; db >= -12; --db) {
        QAction* a = menuGain->addAction(db == 0 ? QStringLiteral("0 dB（原样）") : QStringLiteral("%1%2 dB").arg(db > 0 ? "+" : "").arg(db));
        a->setCheckable(true);
        a->setData(db);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, db] {
            const std::string path = clips.cell(clips.selection(), Column::Path);
            if (clips.selection() >= 0)
                svc.hooks.setClipGain(path, db);
        });
    }
    // Ticks the selected clip's gain each time the submenu opens.
    connect(menuGain, &QMenu::aboutToShow, this, [this] {
        const int current = clips.selection() >= 0 ? svc.hooks.clipGain(clips.cell(clips.selection(), Column::Path)) : 0;
        for (QAction* a : menuGain->actions())
            a->setChecked(a->data().toInt() == current);
    });
}

void MainWindow::updateListMenu()
{
    // Runs just before the menu pops up, so the state is current. Clearing the list needs no row
    // and stays enabled; the entry is recognised by its caption, which must match buildListMenu.
    const bool selected = clips.selection() >= 0;
    for (QAction* a : menuList->actions())
        if (!a->isSeparator())
            a->setEnabled(selected || a->text() == QStringLiteral("清空列表"));
}

void MainWindow::buildTray()
{
    tray = new QSystemTrayIcon(cliplist::trayIcon(), this);
    tray->setObjectName(QStringLiteral("托盘"));
    tray->setToolTip(captionText());
    menuTray = new QMenu(this);
    menuTray->setObjectName(QStringLiteral("托盘的"));
    QAction* exit = menuTray->addAction(QStringLiteral("退出"));
    exit->setObjectName(QStringLiteral("退出"));
    connect(exit, &QAction::triggered, this, &MainWindow::exitProgram);
    tray->setContextMenu(menuTray);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a plain click on the icon; the context menu is opened by Qt itself.
        if (reason != QSystemTrayIcon::Trigger)
            return;
        showNormal();
        raise();
        activateWindow();
    });
    tray->show();
}

void MainWindow::syncSelectionToView(int row)
{
    syncingSelection = true;
    const int shown = model->viewRow(row);
    if (shown < 0)
        list->selectionModel()->clearSelection();
    else
        list->selectionModel()->setCurrentIndex(model->index(shown, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncingSelection = false;
}

void MainWindow::dropHiddenSelection()
{
    if (clips.selection() >= 0 && model->viewRow(clips.selection()) < 0)
        clips.setSelection(-1);
}

void MainWindow::search(const QString& typed)
{
    finder->setQuery(typed.toStdString());
    model->refilter();
    dropHiddenSelection();
    syncSelectionToView(clips.selection());
    if (const int shown = model->viewRow(clips.selection()); shown >= 0)
        list->scrollTo(model->index(shown, 0));
}

void MainWindow::prepareSearch()
{
    if (finder->prepare(200) == 0)
        searchPreparing->stop();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchBox && event->type() == QEvent::FocusIn)
        searchPreparing->start();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::playSelected()
{
    clips.PlaySelectedClip(svc.player);
    // Called even when nothing was selected; the timer then stops itself at its first tick if the
    // player is idle.
    followPlayback();
}

void MainWindow::followPlayback()
{
    // A running timer is left alone, since starting it again would put off its next tick with each
    // play.
    if (auto* shown = findChild<QTimer*>(QStringLiteral("时钟1")); !shown->isActive())
        shown->start();
}

void MainWindow::stopPlayback()
{
    // With no row selected the button does nothing, even while a clip that a
    // hotkey started is playing.
    if (clips.selection() >= 0)
        svc.player.stop();
}

void MainWindow::addFolder()
{
    if (adding)
        return;
    // The chooser runs an event loop of its own: "退出" chosen meanwhile must
    // wait for it, or the window could go inside the chooser.
    adding = true;
    QString folder;
    if (svc.hooks.chooseFolder) {
        folder = svc.hooks.chooseFolder(this);
    } else {
        ImportChooser chooser(this, QStringLiteral("选择您到导入的文件下"));
        chooser.setFileMode(QFileDialog::Directory);
        // Shows the files too, so the user sees which clips a folder holds
        // and can pick a voice pack's archive instead of a folder, and the
        // path can be typed or pasted.
        chooser.setOption(QFileDialog::ShowDirsOnly, false);
        chooser.setOption(QFileDialog::DontUseNativeDialog, true);
        const QString last = QString::fromStdString(svc.settings.text(storage::keys::LastImportFolder));
        chooser.setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath());
        const ui::NestedLoopScope running;
        if (!ui::programEnding() && chooser.exec() == QDialog::Accepted)
            folder = chooser.chosen();
    }
    if (!folder.isEmpty()) {
        const QFileInfo chosen(folder);
        const std::string remembered = (chosen.isFile() ? chosen.absolutePath() : folder).toStdString();
        // Remembered after the import, which makes the documents folder where it is missing.
        imports->start({ImportKind::Folder, {folder.toStdString()}}, {}, [this, remembered](const ImportResult&) {
            svc.settings.setText(storage::keys::LastImportFolder, remembered);
        });
    }
    finishAdding();
}

void MainWindow::addDroppedFiles(const QStringList& paths)
{
    std::vector<std::string> files;
    files.reserve(static_cast<size_t>(paths.size()));
    for (const QString& p : paths)
        files.push_back(p.toStdString());
    imports->start({ImportKind::Drop, std::move(files)});
}

void MainWindow::showImportProgress(const QString& name, int n, int m)
{
    if (name.isEmpty()) {
        importStatus->setText(QStringLiteral("正在导入…"));
    } else {
        const QString count = QStringLiteral("（%1/%2）").arg(n).arg(m);
        const QFontMetrics metrics = importStatus->fontMetrics();
        const int room =
            importStatus->contentsRect().width() - metrics.horizontalAdvance(QStringLiteral("正在导入 ") + count);
        importStatus->setText(QStringLiteral("正在导入 ") + metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 40))
                              + count);
    }
    progress->setMaximum(std::max(m, 1));
    progress->setValue(n);
}

void MainWindow::exitProgram()
{
    if (ending)
        return;
    ending = true;
    hide();
    // The boxes and dialogs open now run loops of their own, on stacks that
    // stand on this window and its children: they are closed first, and the
    // window goes once the last of those loops has returned. Adding lets
    // events run between files too; the window must outlive that as well.
    ui::endProgramAfterNestedLoops(this, [this] {
        readyToGo = true;
        if (!adding)
            deleteLater();
    });
}

void MainWindow::finishAdding()
{
    adding = false;
    if (readyToGo)
        deleteLater();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Qt must not close the window itself; it is either hidden and kept alive, or deleted through
    // exitProgram.
    event->ignore();
    // Without a tray there would be no way back to a hidden window, nor a
    // menu with "退出": the close box then ends the program as "退出" does.
    if (tray && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        exitProgram();
}

void MainWindow::loadPlace()
{
    placeSave = new QTimer(this);
    placeSave->setSingleShot(true);
    // Once a drag has come to rest, not at every step of it.
    placeSave->setInterval(500);
    connect(placeSave, &QTimer::timeout, this, &MainWindow::savePlace);

    const QString saved = QString::fromStdString(svc.settings.text(storage::keys::MainWindowPlace));
    const QStringList parts = saved.split(u',');
    bool xOk = false, yOk = false;
    const QPoint at = parts.size() == 2 ? QPoint(parts[0].trimmed().toInt(&xOk), parts[1].trimmed().toInt(&yOk)) : QPoint();
    if (!xOk || !yOk)
        return;
    // A screen that is gone (a second monitor unplugged) would hide the
    // window out of reach: then the window manager places it.
    const QRect title(at - QPoint(0, 24), QSize(width(), 48));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(title)) {
            place = at;
            return;
        }
}

void MainWindow::savePlace()
{
    placeSave->stop();
    if (place)
        svc.settings.setText(storage::keys::MainWindowPlace,
                             QStringLiteral("%1,%2").arg(place->x()).arg(place->y()).toStdString());
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Hidden, the window is nowhere the user put it.
    if (!isVisible() || geometry().topLeft() == place)
        return;
    place = geometry().topLeft();
    placeSave->start();
}

void MainWindow::showEvent(QShowEvent* event)
{
    // Shown again (from the tray, or at the next start) a window is placed
    // anew by the window manager unless it asks for a place: its own. The
    // place is the client area's corner, asked for as such (the window
    // manager keeps the client there and puts its frame around it): a
    // frame's corner asked for as the client's, or the other way round,
    // moves the window by the frame each time. A move to the place the
    // widget already thinks it is at asks nothing, so the native window is
    // told directly.
    if (place && !event->spontaneous()) {
        if (QWindow* native = windowHandle())
            native->setPosition(*place);
        else
            setGeometry(QRect(*place, size()));
    }
    QWidget::showEvent(event);
}

void MainWindow::showNowPlaying()
{
    // Polled each 500 ms, so the end of a clip shows up to about half a second late.
    if (svc.player.isPlaying()) {
        // A name wider than the label is shortened with "…" at a character
        // boundary; clipped, it would end in half a character.
        nowPlayingLabel->setText(nowPlayingLabel->fontMetrics().elidedText(
            QString::fromStdString(clips.nowPlayingText()), Qt::ElideRight, nowPlayingLabel->contentsRect().width()));
        nowPlayingPicture->show();
    } else {
        nowPlayingPicture->hide();
        nowPlayingLabel->clear();
        findChild<QTimer*>(QStringLiteral("时钟1"))->stop();
    }
}

void MainWindow::showEmptyListHint()
{
    // Makes the repeating timer act once for each start.
    findChild<QTimer*>(QStringLiteral("时钟2"))->stop();
    hintPicture->setVisible(clips.rowCount() == 0);
    // isVisible is false while the window itself is not shown, as in the constructor, yet
    // setVisible has already stored the choice for later.
    if (hintPicture->isVisible())
        hintPicture->raise();
}

} // namespace tarno::cliplist
