// Load-and-read throughput of the table reader on a large numeric table:
// a file of a million rows is written with the library's writer (in a
// child process, so that building it does not count in this process's
// peak memory), loaded with LoadTRIFile and read cell by cell with
// TR_GetFieldFloat. Prints MB/s and peak memory relative to the file size.
//
//   tablelib_load_bench [rows] [path]     (KEEP=1 keeps the file)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "benchmodel.h"
#include "tablelib.h"

namespace {

constexpr int kDefaultRows = 1000000;
constexpr int kColumns = 12;
constexpr double kMegabyte = 1024.0 * 1024.0;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident set of this process in bytes (VmHWM).
double PeakResidentBytes()
{
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    double kilobytes = 0.0;
    while (status != nullptr && fgets(line, sizeof line, status) != nullptr) {
        if (strncmp(line, "VmHWM:", 6) == 0)
            kilobytes = atof(line + 6);
    }
    if (status != nullptr)
        fclose(status);
    return kilobytes * 1024.0;
}

// Values of every magnitude the "%G" form produces, from a fixed sequence.
float CellValue(unsigned& seed)
{
    seed = seed * 1664525u + 1013904223u;
    double unit = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    static const double scales[] = {1.0, 100.0, 10000.0, 0.01, 1e7};
    return static_cast<float>(unit * scales[seed % 5]);
}

std::string ColumnName(int column)
{
    char name[16];
    snprintf(name, sizeof name, "c%d", column);
    return name;
}

void WriteTable(const char* path, int rows)
{
    TR_Entity* list = nullptr;
    TR_Entity* entity = NewBenchModel(&list);
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    TR_SetTableName(table, "cells");
    SetTableColumns(table, kColumns);
    for (int c = 0; c < kColumns; ++c)
        TR_SetColumnName(table, c, ColumnName(c).c_str());
    SetTableRows(table, rows);
    unsigned seed = 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c)
            TR_AddRowFloat(table, r, CellValue(seed));
    }
    TR_AddEntityTable(entity, table);
    TR_WriteTRIFile(path, list);
}

} // namespace

int main(int argc, char** argv)
{
    int rows = argc > 1 ? atoi(argv[1]) : kDefaultRows;
    std::string path = argc > 2 ? argv[2] : "/tmp/tablelib_load_bench.tn3";

    auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        WriteTable(path.c_str(), rows);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "writing %s failed\n", path.c_str());
        return 1;
    }
    double writeSeconds = Seconds(started);
    struct stat info {};
    stat(path.c_str(), &info);
    double fileBytes = static_cast<double>(info.st_size);
    double baseline = PeakResidentBytes();

    started = std::chrono::steady_clock::now();
    TR_Entity* head = LoadTRIFile(path.c_str());
    double loadSeconds = Seconds(started);
    TR_Table* table = TR_FindTable(TR_FindEntity(head, "bench", nullptr), "cells");
    int columns[kColumns];
    for (int c = 0; c < kColumns; ++c)
        TR_FindColumn(table, ColumnName(c).c_str(), &columns[c]);
    // Every cell of the table in row order, each row's columns in order.
    auto readAll = [&](bool withCursor, double& sum) {
        long cells = 0;
        TR_RowCursor cursor;
        for (int r = 0; r < TR_GetNumRows(table); ++r) {
            for (int c = 0; c < kColumns; ++c) {
                float value = 0.0f;
                cells += withCursor ? TR_GetFieldFloat(table, r, columns[c], &value, cursor)
                                    : TR_GetFieldFloat(table, r, columns[c], &value);
                sum += value;
            }
        }
        return cells;
    };
    double sum = 0.0;
    long cells = readAll(true, sum);
    double totalSeconds = Seconds(started);
    started = std::chrono::steady_clock::now();
    double plainSum = 0.0;
    readAll(false, plainSum);
    double plainSeconds = Seconds(started);
    double peak = PeakResidentBytes();

    printf("file            %.1f MB, %d rows x %d columns (%ld cells read, checksum %.6g)\n",
           fileBytes / kMegabyte, rows, kColumns, cells, sum);
    printf("write           %.2f s (%.0f MB/s, build and write in a child)\n", writeSeconds,
           fileBytes / kMegabyte / writeSeconds);
    printf(
        "load            %.3f s (%.0f MB/s)\n", loadSeconds, fileBytes / kMegabyte / loadSeconds);
    printf(
        "load + read     %.3f s (%.0f MB/s)\n", totalSeconds, fileBytes / kMegabyte / totalSeconds);
    printf("read, cursor    %.3f s\n", totalSeconds - loadSeconds);
    printf("read, no cursor %.3f s%s\n", plainSeconds, plainSum == sum ? "" : " (DIFFERENT SUM)");
    printf("peak memory     %.1f MB = %.2f x file size (%.1f MB before the load)\n",
           peak / kMegabyte, peak / fileBytes, baseline / kMegabyte);
    if (getenv("KEEP") == nullptr)
        unlink(path.c_str());
    return 0;
}
