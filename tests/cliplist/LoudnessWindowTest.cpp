// The main window and the settings panel with the clips' loudness plugged
// in, as the program wires them: the list's gain submenu, the rows' tool
// tips, clips measured after the list loads and when added, and the
// panel's sound row.
#include "WindowFixture.h"
#include "app/ClipLoudnessHooks.h"
#include "hotkeys/SettingsPanel.h"
#include "support/SoundFiles.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSpinBox>
#include <QTreeView>

#include <filesystem>

using namespace tarno;
using test::waitUntilWithEvents;

namespace {

// Adds a ClipLoudness to the window fixture. A test writes sounds and list file with listClips
// first and opens the window afterwards, because the window takes its rows from that file.
class LoudnessWindowTest : public test::WindowFixture {
protected:
    std::string music(const std::string& name) const { return layout.musicFolder() + name; }
    // The folder must exist before listClips can put tones and the list file into it.
    void SetUp() override { std::filesystem::create_directories(layout.musicFolder()); }
    void listClips(const std::vector<std::string>& names)
    {
        cliplist::ClipList list(layout.listFile());
        for (const std::string& n : names) {
            // The 0.5 is the length in seconds, which the tool tip later shows. A failed ASSERT
            // ends this helper only, not the test that called it.
            ASSERT_TRUE(test::makeTone(music(n), {0.5, 440, 0.3}));
            list.appendRow({"", n, "", music(n), 0});
        }
        ASSERT_TRUE(list.SaveClipList());
    }
    // Made on first use and again after a reset. The new object starts from the cache file, which
    // is how the tests play a restart.
    audio::ClipLoudness& loudness()
    {
        if (!clipLoudness)
            clipLoudness = std::make_unique<audio::ClipLoudness>(music(audio::LoudnessCacheName), audio::LoudnessChoice{},
                                                                 app::postToUiThread());
        return *clipLoudness;
    }
    cliplist::MainWindow& openWithLoudness()
    {
        // The hooks have to be filled before open, which takes them over.
        cliplist::MainWindowHooks hooks;
        app::addLoudnessHooks(hooks, loudness());
        return open(std::move(hooks));
    }
    QString toolTip(int row)
    {
        QAbstractItemModel* m = window->listView()->model();
        return m->data(m->index(row, 1), Qt::ToolTipRole).toString();
    }
    // Searches by the number kept in the action's data, as the text of 0 dB carries an extra word.
    // Outside -12 to 12 the result is null, so callers must keep to that range.
    QAction* gainItem(int db)
    {
        for (QAction* a : window->gainMenu()->actions())
            if (a->data().toInt() == db)
                return a;
        return nullptr;
    }

    std::unique_ptr<audio::ClipLoudness> clipLoudness;
};

} // namespace

TEST_F(LoudnessWindowTest, TheGainSubmenuSetsTheSelectedClipsGain)
{
    // The markup in the second name must stay plain text: the name serves as row text and, within
    // the path, as the key of the gain.
    listClips({"a.wav", "<b>粗体<i>.wav"});
    openWithLoudness();
    QStringList items;
    for (QAction* a : window->listMenu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, QStringList({"设置快捷键", "-", "快捷键靠前", "上移", "下移", "音量增益", "-", "删除快捷键",
                                  "删除此条音频", "删除所有快捷键", "-", "清空列表"}));
    QStringList steps;
    for (QAction* a : window->gainMenu()->actions())
        steps << a->text();
    // Stops the test if the count is wrong, so that steps[12] is in range. With 25 items that
    // index is the middle, twelve steps below +12 and twelve above -12.
    ASSERT_EQ(steps.size(), 25);
    EXPECT_EQ(steps.front(), QStringLiteral("+12 dB"));
    EXPECT_EQ(steps[12], QStringLiteral("0 dB（原样）"));
    EXPECT_EQ(steps.back(), QStringLiteral("-12 dB"));

    // Called by hand, since the menu is never opened here; it brings the enabled state in line
    // with the current selection.
    window->updateListMenu();
    EXPECT_FALSE(window->gainMenu()->menuAction()->isEnabled()) << "no clip selected";
    window->clipList().setSelection(1);
    window->updateListMenu();
    EXPECT_TRUE(window->gainMenu()->menuAction()->isEnabled());
    gainItem(-7)->trigger();
    EXPECT_EQ(loudness().gain(music("<b>粗体<i>.wav")), -7);
    EXPECT_EQ(loudness().gain(music("a.wav")), 0);

    // The submenu ticks the selected clip's own gain when it opens.
    const auto ticked = [&] {
        // The tick is set in answer to this signal, so it is emitted without showing the menu.
        emit window->gainMenu()->aboutToShow();
        for (QAction* a : window->gainMenu()->actions())
            if (a->isChecked())
                return a->data().toInt();
        // Outside the menu's range, so a menu without a tick cannot pass for a gain.
        return 99;
    };
    EXPECT_EQ(ticked(), -7);
    window->clipList().setSelection(0);
    EXPECT_EQ(ticked(), 0);

    // Kept over a restart, and after the row moved.
    window->clipList().setSelection(1);
    // Moves the clip from row 1 to row 0, so a gain kept by row number would now belong to the
    // wrong clip.
    window->clipList().moveUp();
    // The window goes before the loudness object, because its hooks were made from that object.
    window.reset();
    clipLoudness.reset();
    openWithLoudness();
    window->clipList().setSelection(0);
    EXPECT_EQ(window->clipList().cell(0, cliplist::Column::Name), "<b>粗体<i>.wav");
    EXPECT_EQ(ticked(), -7);

    // Deleted, or the list cleared: a new clip of that name starts afresh.
    window->clipList().setSelection(1);
    gainItem(5)->trigger();
    window->findChild<QAction*>(QStringLiteral("删除此条音频"))->trigger();
    // Only the deleted clip loses its gain; the other keeps its -7 until the list is cleared.
    EXPECT_EQ(loudness().gain(music("a.wav")), 0);
    EXPECT_EQ(loudness().gain(music("<b>粗体<i>.wav")), -7);
    window->findChild<QAction*>(QStringLiteral("清空列表"))->trigger();
    EXPECT_EQ(loudness().gain(music("<b>粗体<i>.wav")), 0);
    window.reset();
    clipLoudness.reset();
    // Read after both objects are gone, so this checks what stays on disk: no entry for either
    // clip.
    EXPECT_EQ(audio::parseLoudnessCache(dir.read("Documents/DURO/Music/" + std::string(audio::LoudnessCacheName))),
              audio::LoudnessEntries{});
}

TEST_F(LoudnessWindowTest, ClipsAreMeasuredAfterLoadingAndWhenAddedAndTheirRowsSaySo)
{
    listClips({"a.wav"});
    openWithLoudness();
    // Read right after opening, before the wait below lets any events run.
    EXPECT_TRUE(toolTip(0).contains(QStringLiteral("尚未测量"))) << toolTip(0).toStdString();
    // The wait must run events, as the loudness object was given a way to post to the UI thread.
    // The 20 seconds are an upper bound, not a delay.
    ASSERT_TRUE(waitUntilWithEvents([&] { return loudness().measure(music("a.wav")).has_value(); }, 20000))
        << "the listed clip is measured in the background";
    const QString tip = toolTip(0);
    EXPECT_TRUE(tip.contains(QStringLiteral("时长 0.5 秒"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("LUFS"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("增益 0 dB"))) << tip.toStdString();

    ASSERT_TRUE(test::makeTone(music("新.wav"), {0.2, 440, 0.3}));
    window->clipList().appendRow({"1", "新.wav", "", music("新.wav"), 0});
    ASSERT_TRUE(waitUntilWithEvents([&] { return loudness().measure(music("新.wav")).has_value(); }, 20000))
        << "an added clip is measured";
    // The gain is the target less the measured loudness, and the default target is -18: a clip at
    // -15 LUFS would get -18 - (-15) = -3 dB.
    EXPECT_NEAR(loudness().adjustment(music("新.wav")).gainDb, -18.0 - *loudness().measure(music("新.wav"))->loudness, 1e-9)
        << "a clip shorter than the 400 ms a loudness is measured over is normalised too";
}

TEST_F(LoudnessWindowTest, TheSettingsPanelsSoundRowIsStoredAtOnce)
{
    QWidget host;
    auto* panel = new hotkeys::SettingsPanel(&host);
    EXPECT_EQ(panel->size(), QSize(hotkeys::SettingsPanel::width, hotkeys::SettingsPanel::height));
    // Stored before the choice is read below, so the panel has to show -23 and not the default.
    settings.setNumber(storage::keys::LoudnessTarget, -23);
    audio::ClipLoudness loud(music(audio::LoudnessCacheName), audio::readLoudnessChoice(settings), app::postToUiThread());
    app::connectSoundSettings(*panel, loud, settings);
    auto* normalise = panel->findChild<QCheckBox*>(QStringLiteral("选择框响度"));
    auto* target = panel->findChild<QSpinBox*>(QStringLiteral("数值框响度"));
    auto* skip = panel->findChild<QCheckBox*>(QStringLiteral("选择框静音"));
    // All three pointers are used from here on, so a missing control has to end the test.
    ASSERT_TRUE(normalise && target && skip);
    // The casts give the list one common type; without them the loop could not deduce it.
    for (QWidget* w : {static_cast<QWidget*>(normalise), static_cast<QWidget*>(target), static_cast<QWidget*>(skip)})
        EXPECT_TRUE(panel->rect().contains(w->geometry())) << w->objectName().toStdString();
    EXPECT_TRUE(normalise->isChecked());
    EXPECT_EQ(target->value(), -23);
    EXPECT_EQ(target->minimum(), -30);
    EXPECT_EQ(target->maximum(), -10);
    EXPECT_TRUE(skip->isChecked());
    // Nothing was stored for this key, so the ticked box shows the default. Filling the controls
    // must not count as a change by the user.
    EXPECT_FALSE(settings.find(storage::keys::SkipSilence)) << "showing the choice stores nothing";

    // There is no confirming step: each change must reach both the settings and the running
    // loudness object at once.
    target->setValue(-14);
    EXPECT_EQ(settings.number(storage::keys::LoudnessTarget), -14);
    EXPECT_EQ(loud.choice().targetLufs, -14);
    skip->setChecked(false);
    EXPECT_EQ(settings.text(storage::keys::SkipSilence), "0");
    EXPECT_FALSE(loud.choice().skipSilence);
    normalise->setChecked(false);
    EXPECT_EQ(settings.text(storage::keys::LoudnessOn), "0");
    // The target has no effect while normalising is off, so its box is disabled with it.
    EXPECT_FALSE(target->isEnabled());
    EXPECT_FALSE(loud.choice().normalise);
}
