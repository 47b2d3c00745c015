// The table file reader through its non-exiting form, TR_TryLoadTRIFile,
// then every key and every cell of every table read back through both
// field paths. A failure must come back with its one line and the status
// the programs would exit with.
#include <cstdlib>
#include <string>

#include "fuzzharness.h"
#include "tablelib.h"

namespace {

// Cells read back per input: a header may claim far more columns than the
// rows hold, and reading past them only repeats the same miss.
constexpr int kCellBudget = 1 << 16;

void ReadEveryCell(TR_Entity* list)
{
    int budget = kCellBudget;
    for (TR_Entity* entity = TR_NextEntity(list); entity; entity = TR_NextEntity(entity)) {
        char* text = nullptr;
        TR_GetEntityKeyValue(entity, "classname", &text);
        std::free(text);
        float vector[3];
        TR_GetEntityKeyValueVector(entity, "origin", vector);
        for (TR_Table* table = TR_NextTable(TR_GetTables(entity)); table;
             table = TR_NextTable(table)) {
            for (int row = 0; row < TR_GetNumRows(table); ++row) {
                for (int column = 0; column < table->columns && budget > 0; ++column, --budget) {
                    const char* field = nullptr;
                    TR_GetField(table, row, column, &field);
                    float number = 0;
                    TR_GetFieldFloat(table, row, column, &number);
                    char* token = nullptr;
                    TR_GetRowToken(table, row, column, &token);
                    std::free(token);
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunReaderOnFile("input.tn2", data, size, [](const char* path) {
        TR_Entity* list = nullptr;
        TR_Failure failure;
        if (TR_TryLoadTRIFile(path, TR_Threads{}, &list, &failure)) {
            ReadEveryCell(list);
        } else if (list != nullptr || failure.message.empty() || failure.message.back() != '\n' ||
                   failure.status != 1) {
            std::abort();
        }
    });
    return 0;
}
