// The list file is rewritten whole after every change and read once at
// start, so a long list must still load and save quickly; adding a big drop
// copies every file.
#include "Fakes.h"
#include "cliplist/ClipImporter.h"
#include "cliplist/ClipList.h"
#include "storage/StorageLayout.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <filesystem>

using namespace tarno;

namespace {

// Builds rows in memory only and creates none of the files they name. The folder is prepended as
// it stands, with no separator added. Rows 0, 3, 6 and so on get a hotkey, which makes 3334 of
// 10000, so both kinds of row are in the list.
std::vector<cliplist::ClipEntry> manyRows(const std::string& folder, int count)
{
    std::vector<cliplist::ClipEntry> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({std::to_string(i), "语音包 第" + std::to_string(i) + "条 hello.mp3", i % 3 ? "" : "CTRL+F1",
                        folder + "语音包 第" + std::to_string(i) + "条 hello.mp3", i % 3 ? 0 : 130112});
    return rows;
}

void LoadList10000(benchmark::State& state)
{
    test::TempDir dir;
    cliplist::ClipList source(dir.file("MuList.txt"));
    source.replaceRows(manyRows(dir.path(), 10000));
    // Writes the file once, before timing starts; the loop only reads it back.
    source.SaveClipList();
    for (auto _ : state) {
        // A new list for each pass, so no load finds rows left by the one before.
        cliplist::ClipList list(dir.file("MuList.txt"));
        list.LoadClipList();
        benchmark::DoNotOptimize(list.rowCount());
    }
}
BENCHMARK(LoadList10000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void SaveList10000(benchmark::State& state)
{
    test::TempDir dir;
    cliplist::ClipList list(dir.file("MuList.txt"));
    // The rows are built outside the loop, so each pass times just the save, over the same path.
    list.replaceRows(manyRows(dir.path(), 10000));
    for (auto _ : state)
        list.SaveClipList();
}
BENCHMARK(SaveList10000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// 200 dropped clips of 64 KiB each into an empty list, copies and save included.
void Drop200Files(benchmark::State& state)
{
    test::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) {
        // Each clip is filled with its own byte value, 0 to 199, so no two have the same content.
        dir.write("src/clip" + std::to_string(i) + ".mp3", std::string(64 * 1024, static_cast<char>(i)));
        paths.push_back(dir.file("src/clip" + std::to_string(i) + ".mp3"));
    }
    storage::StorageLayout layout(platform::Paths{dir.file("Documents"), dir.path(), dir.path()});
    test::RecordingToasts toasts;
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed: removes the program folder the previous pass left behind. On a folder that does
        // not exist, remove_all does nothing.
        std::filesystem::remove_all(layout.programFolder());
        cliplist::ClipList list(layout.listFile());
        cliplist::ClipImporter importer(list, toasts, layout);
        // The list and importer are built before the clock resumes, but they are destroyed at the
        // end of the pass, while it runs.
        state.ResumeTiming();
        importer.addDropped(paths);
        benchmark::DoNotOptimize(list.rowCount());
    }
}
BENCHMARK(Drop200Files)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
