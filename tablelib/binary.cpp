// The binary companion file: records of bytes stored one after another in
// a file beside the table file, indexed by a "!name" table of index, start
// and length.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "errors.h"
#include "internal.h"
#include "tablelib.h"

namespace {

constexpr SafeMallocForm kBinaryForm = SAFEMALLOC_REPORT_MEMORY;
// Columns of the index table, in order.
constexpr int kStartColumn = 1;
constexpr int kLengthColumn = 2;
constexpr const char* kIndexColumns[] = {"index", "start", "length"};
constexpr int kIndexColumnCount = 3;
// Appended to a name that has no tn extension to make its companion.
constexpr const char* kCompanionSuffix = ".tb3";

[[noreturn]] void BinaryFault(const char* format, const char* name)
{
    TR_Fail(1, format, name);
}

TR_BinaryTable* NewHandle()
{
    auto* handle = static_cast<TR_BinaryTable*>(TR_AllocBytes(sizeof(TR_BinaryTable), kBinaryForm));
    memset(handle, 0, sizeof(TR_BinaryTable));
    return handle;
}

// How a companion is opened.
enum class CompanionUse {
    Read,
    WriteInPlace, // an existing one is overwritten and cut at close
    WritePending, // written under its pending name, renamed with its table
};

// The companion for reading or for writing. Written in place, an existing
// one is overwritten and cut to its length at close, which is cheaper than
// freeing its blocks first.
FILE* OpenCompanion(const char* tableFile, CompanionUse use)
{
    char name[TR_NAME_SIZE];
    TR_MakeCompanionName(tableFile, name);
    FILE* file = nullptr;
    if (use == CompanionUse::Read) {
        file = fopen(name, "rb");
    } else {
        std::string path = name;
        if (use == CompanionUse::WritePending)
            path += TR_PENDING_SUFFIX;
        int flags = O_WRONLY | O_CREAT | (use == CompanionUse::WritePending ? O_TRUNC : 0);
        int fd = open(path.c_str(), flags, 0666);
        if (fd >= 0 && (file = fdopen(fd, "wb")) == nullptr)
            close(fd);
    }
    if (file == nullptr)
        BinaryFault("(TR)OpenBinaryTable: could not open %s.\n", name);
    return file;
}

// Cuts a companion being written to length bytes; other kinds of file have
// no length to cut. False when the cut fails.
bool CutCompanion(FILE* file, off_t length)
{
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return true;
    return ftruncate(fileno(file), length) == 0;
}

// The pending name of the handle's companion: its index table is named
// "!" and the companion's own name.
std::string PendingName(const TR_BinaryTable* handle)
{
    return std::string(handle->table->name + 1) + TR_PENDING_SUFFIX;
}

// A record that could not be written. A companion written in place is left
// empty rather than holding new records over old ones; a pending one is
// removed, leaving the companion before it as it was.
[[noreturn]] void RecordsLost(const TR_BinaryTable* handle, FILE* file)
{
    if (handle->pending)
        unlink(PendingName(handle).c_str());
    else if (file != nullptr)
        CutCompanion(file, 0);
    TR_Fail(1, "(TR)AddBinaryData: file error.\n");
}

bool IsT(char c)
{
    return c == 't' || c == 'T';
}
bool IsN(char c)
{
    return c == 'n' || c == 'N';
}

} // namespace

void TR_BinaryFileName(const char* tableFile, char out[TR_NAME_SIZE])
{
    TR_ExitOnFailure([&] { TR_MakeCompanionName(tableFile, out); });
}

void TR_MakeCompanionName(const char* tableFile, char out[TR_NAME_SIZE])
{
    size_t length = strlen(tableFile);
    if (length >= static_cast<size_t>(TR_NAME_SIZE)) {
        BinaryFault("(TR)BinaryFileName: %s is too long.\n", tableFile);
    }
    memcpy(out, tableFile, length + 1);
    // Only the file's own name is searched: the directory part comes along
    // unchanged.
    const char* slash = strrchr(out, '/');
    size_t first = slash != nullptr ? static_cast<size_t>(slash - out) + 1 : 0;
    for (size_t i = length >= 3 ? length - 3 + 1 : 0; i-- > first;) {
        if (out[i] == '.' && IsT(out[i + 1]) && IsN(out[i + 2])) {
            out[i + 2] = 'b';
            return;
        }
    }
    // No tn extension: a distinct name, so the companion never overwrites
    // the table file.
    if (length + strlen(kCompanionSuffix) >= static_cast<size_t>(TR_NAME_SIZE)) {
        BinaryFault("(TR)BinaryFileName: %s is too long.\n", tableFile);
    }
    strcat(out, kCompanionSuffix);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

TR_BinaryTable* OpenForWriting(const char* tableFile, int expected, bool pending)
{
    char name[TR_NAME_SIZE];
    TR_MakeCompanionName(tableFile, name);
    char indexName[TR_NAME_SIZE + 1];
    snprintf(indexName, sizeof indexName, "!%s", name);
    FILE* file =
        OpenCompanion(tableFile, pending ? CompanionUse::WritePending : CompanionUse::WriteInPlace);
    TR_BinaryTable* handle = NewHandle();
    handle->file = file;
    handle->pending = pending ? 1 : 0;
    handle->table = TR_BuildNamedTable(indexName, kIndexColumns, kIndexColumnCount, expected);
    return handle;
}

int AddData(TR_BinaryTable* handle, const void* bytes, int length)
{
    // Offsets are int32 in the index; a record that would not fit there
    // cannot be found again.
    if (length < 0 || length > INT_MAX - handle->nextStart)
        TR_Fail(1, "(TR)AddBinaryData: file error.\n");
    int index = handle->count;
    TR_AppendRowInt(handle->table, index, index);
    TR_AppendRowInt(handle->table, index, handle->nextStart);
    TR_AppendRowInt(handle->table, index, length);
    if (length != 0 && fwrite(bytes, 1, static_cast<size_t>(length), handle->file) !=
                           static_cast<size_t>(length)) {
        RecordsLost(handle, handle->file);
    }
    handle->nextStart += length;
    handle->count += 1;
    return index;
}

int AddFile(TR_BinaryTable* handle, const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        BinaryFault("(TR)AddBinaryFile: could not open %s.\n", path);
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    if (size < 0 || size > INT_MAX || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        TR_Fail(1, "(TR)AddBinaryFile: file error.\n");
    }
    int length = static_cast<int>(size);
    void* bytes = TR_AllocCount(length, kBinaryForm);
    bool read = fread(bytes, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    fclose(file);
    if (!read) {
        free(bytes);
        TR_Fail(1, "(TR)AddBinaryFile: file error.\n");
    }
    try {
        int index = AddData(handle, bytes, length);
        free(bytes);
        return index;
    } catch (...) {
        free(bytes);
        throw;
    }
}

TR_Table* Close(TR_BinaryTable* handle)
{
    // Buffered records reach the disk only here; losing them must not pass
    // for success.
    if (!handle->reading) {
        bool lost = fflush(handle->file) != 0 || ferror(handle->file) != 0 ||
                    !CutCompanion(handle->file, handle->nextStart);
        if (lost) {
            if (!handle->pending)
                CutCompanion(handle->file, 0);
            fclose(handle->file);
            handle->file = nullptr;
            RecordsLost(handle, nullptr);
        }
        FILE* file = handle->file;
        handle->file = nullptr;
        if (fclose(file) != 0)
            RecordsLost(handle, nullptr);
    } else {
        fclose(handle->file);
    }
    TR_Table* table = handle->table;
    table->rows = handle->count;
    free(handle);
    return table;
}

// A handle whose operation failed, closed and freed for a caller that
// goes on: a pending companion has been removed already.
void Abandon(TR_BinaryTable* handle)
{
    if (handle->file != nullptr)
        fclose(handle->file);
    free(handle);
}

} // namespace

int OpenBinaryTable(const char* tableFile, TR_BinaryTable** out, int expected)
{
    *out = TR_ExitOnFailure([&] { return OpenForWriting(tableFile, expected, false); });
    return 1;
}

int TR_OpenBinaryTablePending(const char* tableFile, TR_BinaryTable** out, int expected)
{
    *out = TR_ExitOnFailure([&] { return OpenForWriting(tableFile, expected, true); });
    return 1;
}

int AddBinaryData(TR_BinaryTable* handle, const void* bytes, int length)
{
    return TR_ExitOnFailure([&] { return AddData(handle, bytes, length); });
}

int AddBinaryFile(TR_BinaryTable* handle, const char* path)
{
    return TR_ExitOnFailure([&] { return AddFile(handle, path); });
}

TR_Table* TR_CloseBinaryTable(TR_BinaryTable* handle)
{
    return TR_ExitOnFailure([&] { return Close(handle); });
}

bool TR_TryOpenBinaryTablePending(const char* tableFile, int expected, TR_BinaryTable** out,
                                  TR_Failure* failure)
{
    *out = nullptr;
    return TR_ReportFailure([&] { *out = OpenForWriting(tableFile, expected, true); }, failure);
}

bool TR_TryAddBinaryData(TR_BinaryTable* handle, const void* bytes, int length, int* index,
                         TR_Failure* failure)
{
    bool added = TR_ReportFailure([&] { *index = AddData(handle, bytes, length); }, failure);
    if (!added)
        Abandon(handle);
    return added;
}

bool TR_TryCloseBinaryTable(TR_BinaryTable* handle, TR_Table** out, TR_Failure* failure)
{
    *out = nullptr;
    // A fault in Close leaves the handle, its file closed, to be freed here.
    bool closed = TR_ReportFailure([&] { *out = Close(handle); }, failure);
    if (!closed)
        Abandon(handle);
    return closed;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

TR_BinaryTable* OpenForReading(const char* tableFile, TR_Table* index)
{
    FILE* file = OpenCompanion(tableFile, CompanionUse::Read);
    TR_BinaryTable* handle = NewHandle();
    handle->reading = 1;
    handle->table = index;
    handle->file = file;
    return handle;
}

void GetDataPre(TR_BinaryTable* handle, void* buffer, int record, int length)
{
    int start = 0;
    if (!TR_ReadRowTokenInt(handle->table, record, kStartColumn, &start))
        TR_Fail(1, "TR_GetBinaryDataPre: Unable to get offset.\n");
    // A zero-length block counts as not read, as does a failed seek.
    if (length <= 0 || start < 0 || fseek(handle->file, start, SEEK_SET) != 0 ||
        fread(buffer, static_cast<size_t>(length), 1, handle->file) != 1) {
        TR_Fail(1, "TR_GetBinaryDataPre: Unable to get binary data.\n");
    }
}

int GetLength(TR_BinaryTable* handle, int record)
{
    int length = 0;
    TR_ReadRowTokenInt(handle->table, record, kLengthColumn, &length);
    return length;
}

// The record's length, failing as reading its data would when the index
// has no such record.
int RequireLength(TR_BinaryTable* handle, int record)
{
    int start = 0;
    if (!TR_ReadRowTokenInt(handle->table, record, kStartColumn, &start))
        TR_Fail(1, "TR_GetBinaryDataPre: Unable to get offset.\n");
    return GetLength(handle, record);
}

void* GetData(TR_BinaryTable* handle, int record, int* length)
{
    *length = RequireLength(handle, record);
    void* bytes = TR_AllocCount(*length, kBinaryForm);
    try {
        GetDataPre(handle, bytes, record, *length);
    } catch (...) {
        free(bytes);
        throw;
    }
    return bytes;
}

} // namespace

int TR_OpenBinaryTableRead(const char* tableFile, TR_BinaryTable** out, TR_Table* index)
{
    *out = TR_ExitOnFailure([&] { return OpenForReading(tableFile, index); });
    return 1;
}

int TR_GetBinaryLength(TR_BinaryTable* handle, int record)
{
    return TR_ExitOnFailure([&] { return GetLength(handle, record); });
}

int TR_RequireBinaryLength(TR_BinaryTable* handle, int record)
{
    return TR_ExitOnFailure([&] { return RequireLength(handle, record); });
}

void TR_GetBinaryDataPre(TR_BinaryTable* handle, void* buffer, int record, int length)
{
    TR_ExitOnFailure([&] { GetDataPre(handle, buffer, record, length); });
}

void TR_GetBinaryData(TR_BinaryTable* handle, void** out, int record)
{
    int length = 0;
    *out = TR_ExitOnFailure([&] { return GetData(handle, record, &length); });
}

bool TR_TryOpenBinaryTableRead(const char* tableFile, TR_Table* index, TR_BinaryTable** out,
                               TR_Failure* failure)
{
    *out = nullptr;
    return TR_ReportFailure([&] { *out = OpenForReading(tableFile, index); }, failure);
}

bool TR_TryGetBinaryData(TR_BinaryTable* handle, int record, void** out, int* length,
                         TR_Failure* failure)
{
    *out = nullptr;
    return TR_ReportFailure([&] { *out = GetData(handle, record, length); }, failure);
}
