// The table library's work on one thread and on many: building the rows of
// a large table with TR_RowValues (rows shaped like lixbake's "vertices":
// eight floats and three ints), writing the file with TR_WriteTRIFile over
// the file of the run before, and loading it with LoadTRIFile. Prints the
// median wall time of each step on 1 thread and on the given count, and
// checks that both give the same file and the same rows.
//
//   tablelib_threads_bench [rows] [threads] [path]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchmodel.h"
#include "tablelib.h"

namespace {

constexpr int kDefaultRows = 200000;
constexpr int kRepeats = 7;
constexpr const char* kColumns[] = {
    "index", "x", "y", "z", "texture", "nx", "ny", "nz", "tu", "tv", "wvert"};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// count threads started for each run, as lixbake's pool does.
TR_Threads Lend(int count)
{
    TR_Threads threads;
    threads.count = count;
    threads.run = [count](int n, const std::function<void(int, int)>& work) {
        std::atomic<int> next{0};
        auto body = [&](int thread) {
            for (int i = next++; i < n; i = next++)
                work(i, thread);
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < std::min(count, n); ++t)
            helpers.emplace_back(body, t);
        body(0);
        for (std::thread& helper : helpers)
            helper.join();
    };
    return threads;
}

float Value(int row, int column)
{
    unsigned seed =
        static_cast<unsigned>(row) * 2654435761u + static_cast<unsigned>(column) * 40503u;
    seed ^= seed >> 13;
    return static_cast<float>(static_cast<int>(seed % 2000001u) - 1000000) / 777.0f;
}

// A model of one entity and one table of rows rows, filled in blocks of
// rows on the lent threads.
TR_Entity* BuildModel(int rows, const TR_Threads& threads)
{
    TR_Entity* list = nullptr;
    TR_Entity* entity = NewBenchModel(&list);
    TR_Table* table = TR_AddNamedTable(entity, "vertices", kColumns, rows);
    constexpr int kBlock = 256;
    std::vector<TR_RowValues> values(static_cast<size_t>(threads.count));
    auto fill = [&](int block, int thread) {
        TR_RowValues& row = values[static_cast<size_t>(thread)];
        for (int r = block * kBlock; r < std::min(rows, (block + 1) * kBlock); ++r) {
            TR_PushRowInt(row, r);
            for (int c = 1; c < 4; ++c)
                TR_PushRowFloat(row, Value(r, c));
            TR_PushRowInt(row, r % 7);
            for (int c = 5; c < 10; ++c)
                TR_PushRowFloat(row, Value(r, c));
            TR_PushRowInt(row, r / 2);
            TR_AddRowValues(table, r, row);
        }
    };
    int blocks = (rows + kBlock - 1) / kBlock;
    if (threads.count > 1) {
        threads.run(blocks, fill);
    } else {
        for (int b = 0; b < blocks; ++b)
            fill(b, 0);
    }
    return list;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Figures {
    double build, write, load;
    std::string file;
};

Figures Measure(int rows, const TR_Threads& threads, const std::string& path)
{
    std::vector<double> build, write, load;
    Figures figures{};
    for (int r = 0; r < kRepeats; ++r) {
        auto started = std::chrono::steady_clock::now();
        TR_Entity* list = BuildModel(rows, threads);
        build.push_back(Seconds(started));
        started = std::chrono::steady_clock::now();
        TR_WriteTRIFile(path.c_str(), list, threads);
        write.push_back(Seconds(started));
        started = std::chrono::steady_clock::now();
        LoadTRIFile(path.c_str(), threads);
        load.push_back(Seconds(started));
    }
    figures.build = Median(build);
    figures.write = Median(write);
    figures.load = Median(load);
    figures.file = ReadAll(path);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    int rows = argc > 1 ? atoi(argv[1]) : kDefaultRows;
    int count = argc > 2 ? atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
    std::string path = argc > 3 ? argv[3] : "/tmp/tablelib_threads_bench.tn3";
    if (rows < 1 || count < 1) {
        fprintf(stderr, "usage: tablelib_threads_bench [rows] [threads] [path]\n");
        return 1;
    }
    Figures one = Measure(rows, Lend(1), path);
    Figures many = Measure(rows, Lend(count), path);
    printf("file          %.1f MB, %d rows x %zu columns, median of %d runs\n",
           static_cast<double>(one.file.size()) / (1024.0 * 1024.0), rows, std::size(kColumns),
           kRepeats);
    printf("%-13s %10s %10s %9s\n", "", "1 thread", "threads", "speedup");
    printf("%-13s %9.4fs %9.4fs %8.2fx\n", "build rows", one.build, many.build,
           one.build / many.build);
    printf("%-13s %9.4fs %9.4fs %8.2fx\n", "write file", one.write, many.write,
           one.write / many.write);
    printf("%-13s %9.4fs %9.4fs %8.2fx\n", "load file", one.load, many.load, one.load / many.load);
    printf("threads       %d; same bytes: %s\n", count, one.file == many.file ? "yes" : "NO");
    unlink(path.c_str());
    return one.file == many.file ? 0 : 1;
}
