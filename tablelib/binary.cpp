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
    printf(format, name);
    exit(1);
}

TR_BinaryTable* NewHandle()
{
    auto* handle = static_cast<TR_BinaryTable*>(TR_AllocBytes(sizeof(TR_BinaryTable), kBinaryForm));
    memset(handle, 0, sizeof(TR_BinaryTable));
    return handle;
}

// The companion for reading, or for writing: then, like the table file,
// an existing one is overwritten in place and cut to its length at close,
// which is cheaper than freeing its blocks first.
FILE* OpenCompanion(const char* tableFile, bool writing)
{
    char name[TR_NAME_SIZE];
    TR_BinaryFileName(tableFile, name);
    FILE* file = nullptr;
    if (!writing) {
        file = fopen(name, "rb");
    } else {
        int fd = open(name, O_WRONLY | O_CREAT, 0666);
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

// A record that could not be written: the companion is left empty rather
// than holding new records over old ones.
[[noreturn]] void RecordsLost(FILE* file)
{
    if (file != nullptr)
        CutCompanion(file, 0);
    printf("(TR)AddBinaryData: file error.\n");
    exit(1);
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

int OpenBinaryTable(const char* tableFile, TR_BinaryTable** out, int expected)
{
    TR_BinaryTable* handle = NewHandle();
    handle->file = OpenCompanion(tableFile, true);
    char name[TR_NAME_SIZE];
    TR_BinaryFileName(tableFile, name);
    char indexName[TR_NAME_SIZE + 1];
    snprintf(indexName, sizeof indexName, "!%s", name);
    handle->table = TR_NewNamedTable(indexName, kIndexColumns, kIndexColumnCount, expected);
    *out = handle;
    return 1;
}

int AddBinaryData(TR_BinaryTable* handle, const void* bytes, int length)
{
    // Offsets are int32 in the index; a record that would not fit there
    // cannot be found again.
    if (length < 0 || length > INT_MAX - handle->nextStart) {
        printf("(TR)AddBinaryData: file error.\n");
        exit(1);
    }
    int index = handle->count;
    TR_AddRowInt(handle->table, index, index);
    TR_AddRowInt(handle->table, index, handle->nextStart);
    TR_AddRowInt(handle->table, index, length);
    if (length != 0 && fwrite(bytes, 1, static_cast<size_t>(length), handle->file) !=
                           static_cast<size_t>(length)) {
        RecordsLost(handle->file);
    }
    handle->nextStart += length;
    handle->count += 1;
    return index;
}

int AddBinaryFile(TR_BinaryTable* handle, const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        BinaryFault("(TR)AddBinaryFile: could not open %s.\n", path);
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    if (size < 0 || size > INT_MAX || fseek(file, 0, SEEK_SET) != 0) {
        printf("(TR)AddBinaryFile: file error.\n");
        exit(1);
    }
    int length = static_cast<int>(size);
    void* bytes = SafeMalloc(length, kBinaryForm);
    if (fread(bytes, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        printf("(TR)AddBinaryFile: file error.\n");
        exit(1);
    }
    fclose(file);
    int index = AddBinaryData(handle, bytes, length);
    free(bytes);
    return index;
}

TR_Table* TR_CloseBinaryTable(TR_BinaryTable* handle)
{
    // Buffered records reach the disk only here; losing them must not pass
    // for success.
    if (!handle->reading) {
        bool lost = fflush(handle->file) != 0 || ferror(handle->file) != 0 ||
                    !CutCompanion(handle->file, handle->nextStart);
        if (lost)
            RecordsLost(handle->file);
        if (fclose(handle->file) != 0)
            RecordsLost(nullptr);
    } else {
        fclose(handle->file);
    }
    TR_Table* table = handle->table;
    table->rows = handle->count;
    free(handle);
    return table;
}

// ---------------------------------------------------------------------------
// Reading

int TR_OpenBinaryTableRead(const char* tableFile, TR_BinaryTable** out, TR_Table* index)
{
    TR_BinaryTable* handle = NewHandle();
    handle->reading = 1;
    handle->table = index;
    handle->file = OpenCompanion(tableFile, false);
    *out = handle;
    return 1;
}

int TR_GetBinaryLength(TR_BinaryTable* handle, int record)
{
    int length = 0;
    TR_GetRowTokenInt(handle->table, record, kLengthColumn, &length);
    return length;
}

void TR_GetBinaryDataPre(TR_BinaryTable* handle, void* buffer, int record, int length)
{
    int start = 0;
    if (!TR_GetRowTokenInt(handle->table, record, kStartColumn, &start)) {
        printf("TR_GetBinaryDataPre: Unable to get offset.\n");
        exit(1);
    }
    // A zero-length block counts as not read, as does a failed seek.
    if (length <= 0 || start < 0 || fseek(handle->file, start, SEEK_SET) != 0 ||
        fread(buffer, static_cast<size_t>(length), 1, handle->file) != 1) {
        printf("TR_GetBinaryDataPre: Unable to get binary data.\n");
        exit(1);
    }
}

void TR_GetBinaryData(TR_BinaryTable* handle, void** out, int record)
{
    int length = TR_GetBinaryLength(handle, record);
    *out = SafeMalloc(length, kBinaryForm);
    TR_GetBinaryDataPre(handle, *out, record, length);
}
