/*
 * Ties one ClipLoudness to the main window's hooks and to the settings panel. The hooks and the
 * panel's signal handler keep references to it, so it has to outlive both. The list's listener is
 * added only once the list has loaded, after the rows already there have been queued for
 * measuring.
 */
#include "app/ClipLoudnessHooks.h"

#include "cliplist/MainWindow.h"
#include "hotkeys/SettingsPanel.h"
#include "storage/Settings.h"

#include <cmath>

#include <QCoreApplication>
#include <QMetaObject>

namespace tarno::app {

audio::ClipLoudness::Post postToUiThread()
{
    // The call is queued even when made from the UI thread itself, so f never runs inside its
    // caller. Without an application object f is dropped.
    return [](std::function<void()> f) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
    };
}

void addLoudnessHooks(cliplist::MainWindowHooks& hooks, audio::ClipLoudness& loudness)
{
    hooks.listLoaded = [&loudness](cliplist::MainWindow& w) {
        cliplist::ClipList& clips = w.clipList();
        for (const cliplist::ClipEntry& row : clips.rows())
            loudness.measureLater(row.path);
        // Rows inserted later are clips just added (an import, a drop):
        // the user is about to play them.
        // A clip deleted, or the list cleared, takes its measure and gain
        // along: a new clip of the same name later starts afresh.
        clips.addListener([&clips, &loudness](const cliplist::ClipListChange& c) {
            using K = cliplist::ClipListChange::Kind;
            if (c.kind == K::Inserted) {
                for (int r = c.last; r >= c.first; --r)
                    loudness.measureSoon(clips.cell(r, cliplist::Column::Path));
            } else if (c.kind == K::AboutToRemove) {
                // The paths are read while the rows are still there; after the removal the same
                // indexes would name other clips or none.
                for (int r = c.first; r <= c.last; ++r)
                    loudness.forget(clips.cell(r, cliplist::Column::Path));
            } else if (c.kind == K::Reset && clips.rowCount() == 0) {
                loudness.forgetAll();
            }
        });
    };
    hooks.clipGain = [&loudness](const std::string& path) { return loudness.gain(path); };
    hooks.setClipGain = [&loudness](const std::string& path, int db) { loudness.setGain(path, db); };
    hooks.clipToolTip = [&loudness](const std::string& path) {
        return audio::clipSummary(loudness.measure(path), loudness.gain(path));
    };
}

void connectSoundSettings(hotkeys::SettingsPanel& panel, audio::ClipLoudness& loudness, storage::Settings& settings)
{
    const audio::LoudnessChoice c = loudness.choice();
    // The panel takes whole LUFS: -16.4 is shown as -16, and the next change of any setting in the
    // row stores -16. Filling the panel before connecting keeps this first fill from being written
    // back.
    panel.setSoundChoice({c.normalise, static_cast<int>(std::lround(c.targetLufs)), c.skipSilence});
    QObject::connect(&panel, &hotkeys::SettingsPanel::soundChoiceChanged, &panel, [&panel, &loudness, &settings] {
        const auto shown = panel.soundChoice();
        const audio::LoudnessChoice choice{shown.normalise, static_cast<double>(shown.targetLufs), shown.skipSilence};
        loudness.setChoice(choice);
        audio::writeLoudnessChoice(settings, choice);
    });
}

} // namespace tarno::app
