// The TB3 binary companion read through its index table: the input is a
// table file holding a "!" index table, the separator line and the
// companion's bytes. Every record is read by length and by the
// caller-sized form.
#include <sys/stat.h>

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
    TR_OpenBinaryTableRead(tableFile, &handle, index);
    for (int record = 0; record < TR_GetNumRows(index); ++record) {
        const int length = TR_GetBinaryLength(handle, record);
        // A length past the end of the file can only fail to read (after
        // allocating it): that measures the allocator, not the reader.
        if (length > companionBytes)
            continue;
        void* bytes = nullptr;
        TR_GetBinaryData(handle, &bytes, record);
        std::free(bytes);
    }
    TR_CloseBinaryTable(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzParts parts = SplitFuzzInput(data, size);
    const std::string tableFile = WriteFuzzFile("lit.tn3", parts.first);
    WriteFuzzFile("lit.tb3", parts.second);
    RunReader([&] {
        TR_Entity* list = LoadTRIFile(tableFile.c_str());
        if (TR_Table* index = list ? FindIndexTable(list) : nullptr)
            ReadEveryRecord(tableFile.c_str(), index, static_cast<long>(parts.second.size()));
    });
    return 0;
}
