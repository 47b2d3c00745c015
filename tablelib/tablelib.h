// The table library: the in-memory model of a table file, its text reader
// and writer, and the binary companion file that holds bulk records beside
// it. In the programs' forms every failure prints one line on standard
// output and ends the program. The TR_Try forms of the operations that
// meet files (load, write, the companion) hand the same failure to their
// caller instead, for code that runs inside a host.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// A failure as the TR_Try forms report it: the line the programs print
// (its line end included), byte for byte, and the status they exit with.
struct TR_Failure {
    std::string message;
    int status = 1;
};

// Names of files derived by the library are held in buffers of this size.
constexpr int TR_NAME_SIZE = 256;

// ---------------------------------------------------------------------------
// Model. Every list starts with a dummy head node holding no data (null key
// or name); real nodes follow in the order read or added.

struct TR_KeyValue {
    char* key; // null in a head node
    char* value;
    TR_KeyValue* next;
};

struct TR_Table {
    char* kind;         // first word of the header line ("table")
    char* name;         // null in a head node
    int rows;           // -1 = not set
    int columns;        // -1 = not set
    char** columnNames; // columns entries, null when columns is -1
    char** rowTexts;    // rows whole row lines, each beginning with a space
    TR_Table* next;
    // One flag per row, 1 when its text lies inside a buffer shared by many
    // rows (the loaded file, a block of TR_RowValues), which is never freed
    // row by row and is followed by zero padding; null when no row is so.
    unsigned char* rowShared;
};

struct TR_Entity {
    TR_KeyValue* keyValues; // head of the key-value list
    TR_Table* tables;       // head of the table list
    TR_Entity* next;
};

// Handle of a binary companion file.
struct TR_BinaryTable {
    TR_Table* table; // the index table ("!name", index/start/length)
    FILE* file;
    int reading;   // 1 when opened for reading
    int nextStart; // byte offset of the next record (writing)
    int count;     // records added so far (writing)
    int pending;   // 1 when written under the companion's pending name
};

// Threads a caller lends to the library's parallel forms (the library never
// starts any of its own). run(n, work) calls work(i, thread) once for every
// i in 0 .. n - 1, in any order, where thread (0 .. count - 1) names the
// thread running it. A count of 1 keeps everything on the calling thread.
struct TR_Threads {
    int count = 1;
    std::function<void(int, const std::function<void(int, int)>&)> run;
};

// ---------------------------------------------------------------------------
// Safe allocation. The reader's form reports the byte count, the writer's
// form reports only that memory ran out; each half of the library uses its
// own.
enum SafeMallocForm {
    SAFEMALLOC_REPORT_COUNT,  // "SafeMalloc: Unable to allocate %d bytes.\n"
    SAFEMALLOC_REPORT_MEMORY, // "SafeMalloc: Unable to allocate memory.\n"
};

// A new uninitialised block of bytes; exit 1 with a message on failure.
void* SafeMalloc(int bytes, SafeMallocForm form = SAFEMALLOC_REPORT_COUNT);
// Heap copy of text (length + 1 bytes) through SafeMalloc.
char* SafeStrdup(const char* text, SafeMallocForm form = SAFEMALLOC_REPORT_COUNT);
// Exit 1 with "TR_VerifyPtr: '%s' failure.\n" when ptr is null.
void TR_VerifyPtr(const void* ptr, const char* name);

// ---------------------------------------------------------------------------
// Reader

// Reads a whole table file; returns the head of its entity list (the first
// entity is head->next). Format faults end the program with one line naming
// the file and the line. The row texts of a loaded table point into the
// file's buffer, which lives as long as the program: they are never freed
// one by one, and a loaded model is only read (the writer may still append
// to its rows, which gives those rows texts of their own).
TR_Entity* LoadTRIFile(const char* path);
// LoadTRIFile with the file read and split into lines on the lent threads;
// the same model, messages and exits.
TR_Entity* LoadTRIFile(const char* path, const TR_Threads& threads);
// LoadTRIFile that returns false with *failure set (when not null) instead
// of ending the program; *out is null then. The file's buffer is given
// back; nodes read before the fault stay allocated.
bool TR_TryLoadTRIFile(const char* path, const TR_Threads& threads, TR_Entity** out,
                       TR_Failure* failure);

TR_Entity* TR_NextEntity(TR_Entity* entity);
TR_KeyValue* TR_GetKeyValues(TR_Entity* entity);
TR_Table* TR_GetTables(TR_Entity* entity);
TR_Table* TR_NextTable(TR_Table* table);
// Copy of the table's name in *out (caller frees); also returned.
char* TR_GetTableName(TR_Table* table, char** out);
int TR_GetNumRows(TR_Table* table);

// First entity whose "classname" equals classname and, when title is not
// null, whose "title" equals title; null when none.
TR_Entity* TR_FindEntity(TR_Entity* list, const char* classname, const char* title);
TR_Table* TR_FindTable(TR_Entity* entity, const char* name);
// 1 and *index set when found; *index unchanged otherwise.
int TR_FindColumn(TR_Table* table, const char* name, int* index);
// Pairs (const char* name, int* index) ended by a null name; 1 only when all
// are found. Every pair is looked up even after a failure.
int TR_FindColumns(TR_Table* table, ...);

// Key-value lookups: the first pair with the key wins.
int TR_GetKeyValue(TR_KeyValue* list, const char* key, char** out);      // copy or null
int TR_GetKeyValueInt(TR_KeyValue* list, const char* key, int* out);     // 0 when absent
int TR_GetKeyValueFloat(TR_KeyValue* list, const char* key, float* out); // unchanged when absent
int TR_GetEntityKeyValue(TR_Entity* entity, const char* key, char** out);
int TR_GetEntityKeyValueInt(TR_Entity* entity, const char* key, int* out);
int TR_GetEntityKeyValueFloat(TR_Entity* entity, const char* key, float* out);
// Token n of the value as a float (0 when that token is absent); out
// unchanged when the key is absent. Result = key found.
int TR_GetEntityKeyValueToken(TR_Entity* entity, const char* key, int n, float* out);
// Tokens 0..2 of the value as floats (each 0 when absent).
int TR_GetEntityKeyValueVector(TR_Entity* entity, const char* key, float out[3]);

// Row values through the quote-aware tokeniser (row and column from 0).
int TR_GetRowToken(TR_Table* table, int row, int column, char** out);
int TR_GetRowTokenInt(TR_Table* table, int row, int column, int* out);
int TR_GetRowTokenUInt(TR_Table* table, int row, int column, unsigned* out);
int TR_GetRowTokenFloat(TR_Table* table, int row, int column, float* out);
// Fast path: counts single spaces; *out points into the stored row text.
int TR_GetField(TR_Table* table, int row, int column, const char** out);
int TR_GetFieldInt(TR_Table* table, int row, int column, int* out);
int TR_GetFieldUInt(TR_Table* table, int row, int column, unsigned* out);
int TR_GetFieldFloat(TR_Table* table, int row, int column, float* out);

// Where the last field was found in a shared row text (loaded or carved
// from a block), kept by a caller that reads a row's columns in increasing
// order: each call then walks on from the field before instead of from the
// start of the row. One cursor per reading thread; any table, any row.
struct TR_RowCursor {
    const char* text = nullptr;
    const char* after = nullptr; // just after the spaces-th space of text
    int spaces = 0;
};
int TR_GetField(TR_Table* table, int row, int column, const char** out, TR_RowCursor& cursor);
int TR_GetFieldInt(TR_Table* table, int row, int column, int* out, TR_RowCursor& cursor);
int TR_GetFieldUInt(TR_Table* table, int row, int column, unsigned* out, TR_RowCursor& cursor);
int TR_GetFieldFloat(TR_Table* table, int row, int column, float* out, TR_RowCursor& cursor);
// Token n of any text: a copy in *out, null when absent.
int TR_GetToken(const char* text, int n, char** out);
int TR_GetTokenInt(const char* text, int n, int* out);
int TR_GetTokenFloat(const char* text, int n, float* out);

// ---------------------------------------------------------------------------
// Writer

void TR_CreateEntity(TR_Entity** out);
void TR_CreateTable(TR_Table** out);
void TR_AddEntity(TR_Entity* list, TR_Entity* entity);
void TR_AddTable(TR_Table* list, TR_Table* table);
void TR_AddEntityTable(TR_Entity* entity, TR_Table* table);
void TR_AddKeyValue(TR_KeyValue* list, const char* key, const char* value);
void TR_AddEntityKeyValue(TR_Entity* entity, const char* key, const char* value);
void TR_AddEntityKeyValueInt(TR_Entity* entity, const char* key, int value);
void TR_AddEntityKeyValueFloat(TR_Entity* entity, const char* key, float value);
void TR_SetTableName(TR_Table* table, const char* name);
void SetTableColumns(TR_Table* table, int count);
void TR_SetColumnName(TR_Table* table, int index, const char* name);
void SetTableRows(TR_Table* table, int count);
// A new table named name, with the count columns named from columns and
// room for rows rows; TR_AddNamedTable also adds it to the entity.
TR_Table* TR_NewNamedTable(const char* name, const char* const* columns, int count, int rows);
TR_Table* TR_AddNamedTable(TR_Entity* entity, const char* name, const char* const* columns,
                           int count, int rows);
// TR_AddNamedTable with every name of a column-name array.
template <int N>
TR_Table* TR_AddNamedTable(TR_Entity* entity, const char* name, const char* const (&columns)[N],
                           int rows)
{
    return TR_AddNamedTable(entity, name, columns, N, rows);
}
// Grows the row array to newRows (> 0 and > rows), keeping its rows; exit 2
// otherwise.
void TR_ReSetTableRows(TR_Table* table, int newRows);
// Appends one value (preceded by a space; quoted when it holds a space).
void TR_AddRowValue(TR_Table* table, int row, const char* text);
void TR_AddRowInt(TR_Table* table, int row, int value);
void TR_AddRowFloat(TR_Table* table, int row, float value);

// A row's values gathered in the caller's buffer, then added at once: the
// text TR_AddRowValue would make of them one by one. The row texts are
// carved from large blocks of the buffer's instead of being allocated one
// by one, so that threads adding many rows at once do not contend for the
// allocator; like a loaded file's buffer, a block lives as long as the
// program. One buffer per thread serves any rows; each buffer has a cache
// line of its own, so that buffers of different threads side by side in an
// array do not slow each other down.
struct alignas(64) TR_RowValues {
    std::string text;
    char* block = nullptr; // where the next row text goes
    size_t room = 0;       // bytes left there

    TR_RowValues() = default;
    // A copy takes the gathered values, never the block: two buffers
    // carving one block would hand out the same bytes twice.
    TR_RowValues(const TR_RowValues& other) : text(other.text) {}
    TR_RowValues& operator=(const TR_RowValues& other)
    {
        text = other.text;
        return *this;
    }
};
void TR_PushRowValue(TR_RowValues& values, const char* text);
void TR_PushRowInt(TR_RowValues& values, int value);
void TR_PushRowFloat(TR_RowValues& values, float value);
// Appends the gathered values to the row, as adding each of them would
// (growth and faults included; nothing when there are none), and empties
// values.
void TR_AddRowValues(TR_Table* table, int row, TR_RowValues& values);

// Writes every entity after the list head; CR LF line ends. A file that
// cannot be created or written ends the program with a message naming it.
// The text is written beside path (path + ".part") and renamed over it once
// whole, so a failed write leaves what path held before. A path that names
// no plain file (a device, a pipe) is written in place; a folder fails.
void TR_WriteTRIFile(const char* path, TR_Entity* list);
// TR_WriteTRIFile with the text formatted and written in pieces on the lent
// threads; the same bytes, messages and exits.
void TR_WriteTRIFile(const char* path, TR_Entity* list, const TR_Threads& threads);
// TR_WriteTRIFile that returns false with *failure set (when not null)
// instead of ending the program.
bool TR_TryWriteTRIFile(const char* path, TR_Entity* list, const TR_Threads& threads,
                        TR_Failure* failure);
// TR_WriteTRIFile of a table file whose companion was written through
// TR_OpenBinaryTablePending: once the table text is whole, the companion
// takes its own name, then the table file its own, so a failed run leaves
// the earlier pair as it was. When the table cannot be written the pending
// companion is removed.
void TR_WriteTRIFileWithCompanion(const char* path, TR_Entity* list, const TR_Threads& threads);
bool TR_TryWriteTRIFileWithCompanion(const char* path, TR_Entity* list, const TR_Threads& threads,
                                     TR_Failure* failure);

// ---------------------------------------------------------------------------
// Binary companion file

// A companion opened by OpenBinaryTable overwrites an old one in place and
// is cut to its length when closed; one whose records could not all be
// written is left empty. One opened by TR_OpenBinaryTablePending is written
// beside its name (companion + ".part") until TR_WriteTRIFileWithCompanion
// renames it; one whose records could not all be written is removed.

// Companion name of a table file name: level.tn3 -> level.tb3; a name whose
// own extension does not begin with tn gets ".tb3" appended (out.xyz ->
// out.xyz.tb3). A result beyond TR_NAME_SIZE - 1 characters ends the program.
void TR_BinaryFileName(const char* tableFile, char out[TR_NAME_SIZE]);
int OpenBinaryTable(const char* tableFile, TR_BinaryTable** out, int expected);
int TR_OpenBinaryTablePending(const char* tableFile, TR_BinaryTable** out, int expected);
// Index of the new record.
int AddBinaryData(TR_BinaryTable* handle, const void* bytes, int length);
int AddBinaryFile(TR_BinaryTable* handle, const char* path);
// Closes the file, frees the handle, returns the index table.
TR_Table* TR_CloseBinaryTable(TR_BinaryTable* handle);
int TR_OpenBinaryTableRead(const char* tableFile, TR_BinaryTable** out, TR_Table* index);
// The record's length; 0 when the index has no row or no length for it.
int TR_GetBinaryLength(TR_BinaryTable* handle, int record);
// The record's length, where a record the index lacks ends the program as
// reading its data would: "TR_GetBinaryDataPre: Unable to get offset.".
int TR_RequireBinaryLength(TR_BinaryTable* handle, int record);
void TR_GetBinaryDataPre(TR_BinaryTable* handle, void* buffer, int record, int length);
void TR_GetBinaryData(TR_BinaryTable* handle, void** out, int record);

// The companion's operations that return false with *failure set (when not
// null) instead of ending the program. After a failed add or close the
// handle has been closed and freed (a pending companion removed): it must
// not be used again. A successful TR_TryGetBinaryData gives the record in
// a block of *length bytes that the caller frees.
bool TR_TryOpenBinaryTablePending(const char* tableFile, int expected, TR_BinaryTable** out,
                                  TR_Failure* failure);
bool TR_TryAddBinaryData(TR_BinaryTable* handle, const void* bytes, int length, int* index,
                         TR_Failure* failure);
bool TR_TryCloseBinaryTable(TR_BinaryTable* handle, TR_Table** out, TR_Failure* failure);
bool TR_TryOpenBinaryTableRead(const char* tableFile, TR_Table* index, TR_BinaryTable** out,
                               TR_Failure* failure);
bool TR_TryGetBinaryData(TR_BinaryTable* handle, int record, void** out, int* length,
                         TR_Failure* failure);

// ---------------------------------------------------------------------------
// Row reader: the cells of a table's rows by column, for loaders that read
// many rows of known columns.

// Looks up the count names once: index[i] is the column of names[i], -1
// when the table lacks it. Returns the position in names of the first of
// the first `required` names that the table lacks, -1 when it has them all.
int TR_FindColumnIndices(TR_Table* table, const char* const* names, int count, int required,
                         int* index);

// One row being read. Its cells are found by counting single spaces (the
// writer's row form), each read going on from the one before through the
// cursor, so reading a row's columns in increasing order reads it once. A
// row holding a quoted value (a name with a blank) has a space inside that
// value, so TR_ReadRow reads such a row's cells by tokens instead.
struct TR_RowReader {
    TR_Table* table = nullptr;
    int row = 0;
    bool byTokens = false;
    TR_RowCursor cursor;
};

// The row read by tokens when it holds a double quote, else by fields.
TR_RowReader TR_ReadRow(TR_Table* table, int row);
// The row read by fields whatever it holds.
TR_RowReader TR_ReadRowFields(TR_Table* table, int row);

// The cell as an int or a real; false (and 0) when the row has no such cell.
bool TR_CellInt(TR_RowReader& reader, int column, int* out);
bool TR_CellFloat(TR_RowReader& reader, int column, float* out);
// Whether the row has the cell.
bool TR_HasCell(TR_RowReader& reader, int column);
// The cell read by token, whatever the row's form: an int, or a copy of
// its text in *out (caller frees; null when absent).
bool TR_CellTokenInt(TR_RowReader& reader, int column, int* out);
bool TR_CellToken(TR_RowReader& reader, int column, char** out);
