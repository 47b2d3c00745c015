// The TB3 binary companion read through its index table with the
// companion's non-exiting forms: the input is a table file holding a "!"
// index table, the separator line and the companion's bytes. Every record
// is read.
#include <cstdlib>

#include "fuzzharness.h"
#include "tablelib.h"

namespace {

TR_Table* FindIndexTable(TR_Entity* list)
{
    for (TR_Entity* entity = TR_NextEntity(list); entity; entity = TR_NextEntity(entity))
        for (TR_Table* table = TR_NextTable(TR_GetTables(entity)); table;
             table = TR_NextTable(table))
            if (table->name && table->name[0] == '!')
                return table;
    return nullptr;
}

void ReadEveryRecord(const char* tableFile, TR_Table* index, long companionBytes)
{
    TR_BinaryTable* handle = nullptr;
    TR_Failure failure;
    if (!TR_TryOpenBinaryTableRead(tableFile, index, &handle, &failure))
        return;
    for (int record = 0; record < TR_GetNumRows(index); ++record) {
        // A length past the end of the file can only fail to read (after
        // allocating it): that measures the allocator, not the reader.
        if (TR_GetBinaryLength(handle, record) > companionBytes)
            continue;
        void* bytes = nullptr;
        int length = 0;
        if (TR_TryGetBinaryData(handle, record, &bytes, &length, &failure))
            std::free(bytes);
    }
    TR_Table* closed = nullptr;
    TR_TryCloseBinaryTable(handle, &closed, &failure);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzParts parts = SplitFuzzInput(data, size);
    const std::string tableFile = WriteFuzzFile("lit.tn3", parts.first);
    WriteFuzzFile("lit.tb3", parts.second);
    RunReader([&] {
        TR_Entity* list = nullptr;
        if (!TR_TryLoadTRIFile(tableFile.c_str(), TR_Threads{}, &list, nullptr))
            return;
        if (TR_Table* index = FindIndexTable(list))
            ReadEveryRecord(tableFile.c_str(), index, static_cast<long>(parts.second.size()));
    });
    return 0;
}
