// Compiling a generated 10 MB menu script in-process: scanning, statements,
// macros, pooled strings and the .mnu image.
// `menuc_compile_bench --script PATH` writes the script instead, for timing
// the program itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "mnu.h"
#include "script.h"

namespace {

constexpr std::size_t kScriptBytes = 10u << 20;

// One menu with every choice filled, as a script author writes it: comment
// lines, macro definitions and uses, decimal, hex and character numbers,
// strings repeated across menus so the pool both grows and shares.
void AppendMenu(std::string& text, int menu, int round)
{
    const std::string tag = std::to_string(round) + "_" + std::to_string(menu);
    text += "! menu " + std::to_string(menu) + ", round " + std::to_string(round) + "\n";
    text += "TITLE_" + tag + " " + std::to_string(1000 + menu) + ";\n";
    text += "menu " + std::to_string(menu) + ";\nmenutitle TITLE_" + tag + ";\n";
    text += "numchoices 24;\tcurchoice 0;\nmenuflag $0001; menuflag $0010;\nrenderfunc 2;\n";
    text += "initaction \"menu enter " + std::to_string(menu) + "\";\n";
    for (int j = 0; j < 24; ++j) {
        text += "choice " + std::to_string(j) + "; choicetitle " + std::to_string(2000 + j) +
                "; type T_SLIDER;\n  rangemin -10; rangemax 100; rangevalue #A; choiceflag $00FF;\n"
                "  curtext \"Value `" +
                std::to_string(j) + "`\"; action \"menu set " + std::to_string(menu) + " " +
                std::to_string(j) + "\"; submenu " + std::to_string((menu + 1) % 63) + ";\n";
    }
}

std::string GenerateScript(const std::string& output)
{
    std::string text = "! generated menu script\nT_SLIDER 3;\nnummenus 63;\n";
    for (int round = 0; text.size() < kScriptBytes; ++round)
        for (int menu = 0; menu < 63; ++menu)
            AppendMenu(text, menu, round);
    text += "endfile \"" + output + "\";\n";
    return text;
}

void BM_CompileScript(benchmark::State& state)
{
    const std::string text = GenerateScript("bench.mnu");
    std::size_t imageBytes = 0;
    for (auto _ : state) {
        auto script = std::make_unique<ScriptState>();
        script->where.path = "bench.mtx";
        RunScript(*script, text);
        std::vector<std::uint8_t> image = BuildMnuImage(script->menuTable, script->strings);
        imageBytes = image.size();
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["script_MB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["mnu_bytes"] = static_cast<double>(imageBytes);
}
BENCHMARK(BM_CompileScript)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--script") == 0) {
        std::ofstream(argv[2], std::ios::binary) << GenerateScript("bench.mnu");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
