// Reading and writing one settings key: every hotkey save and every start
// goes through this.
#include "storage/IniFile.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

using namespace tarno;

static void IniRead(benchmark::State& state)
{
    test::TempDir dir;
    storage::IniFile ini(dir.file("Duro.ini"));
    for (const char* s : {"停止", "准心", "列表", "音频输入", "通道"})
        ini.write(s, "值", "12345");
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.read("通道", "值"));
}
BENCHMARK(IniRead);

static void IniWrite(benchmark::State& state)
{
    test::TempDir dir;
    storage::IniFile ini(dir.file("Duro.ini"));
    int i = 0;
    for (auto _ : state)
        ini.writeInt("通道", "号", ++i);
}
BENCHMARK(IniWrite);
