// The writer: building a model in memory and writing it as a table file
// with CR LF line ends.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "tablelib.h"

namespace {

constexpr SafeMallocForm kWriterForm = SAFEMALLOC_REPORT_MEMORY;
// Rows added when a value goes to a row beyond the table's count.
constexpr int kRowGrowth = 500;
// Written in place of a name or text that was never set.
constexpr const char* kUnset = "(null)";
constexpr const char* kLineEnd = "\r\n";
// Large enough for any int or "%G" float.
constexpr int kNumberSize = 32;

[[noreturn]] void WriterFault(const char* message) {
    fputs(message, stdout);
    exit(1);
}

// "%G": six significant digits, the shortest of fixed and exponent form,
// upper-case exponent (and INF / NAN).
void FormatFloat(float value, char out[kNumberSize]) {
    auto result = std::to_chars(out, out + kNumberSize - 1, static_cast<double>(value),
                                std::chars_format::general, 6);
    *result.ptr = '\0';
    for (char* p = out; p < result.ptr; ++p) *p = static_cast<char>(toupper(*p));
}

void FormatInt(int value, char out[kNumberSize]) {
    auto result = std::to_chars(out, out + kNumberSize - 1, value);
    *result.ptr = '\0';
}

// count null text pointers for a table's names or rows; null for the
// count -1, which means "not set".
char** NewTextArray(int count) {
    if (count == -1) return nullptr;
    // Any other negative count is a size that cannot be allocated.
    if (count < 0) SafeMalloc(count, kWriterForm);
    size_t bytes = static_cast<size_t>(count) * sizeof(char*);
    auto* texts = static_cast<char**>(TR_AllocBytes(bytes, kWriterForm));
    std::fill_n(texts, count, nullptr);
    return texts;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

void TR_CreateEntity(TR_Entity** out) {
    *out = AllocTableStack("table", kWriterForm);
}

void TR_CreateTable(TR_Table** out) {
    *out = TR_AllocTable("table", kWriterForm);
}

void TR_AddEntity(TR_Entity* list, TR_Entity* entity) {
    while (list->next != nullptr) list = list->next;
    list->next = entity;
}

void TR_AddTable(TR_Table* list, TR_Table* table) {
    while (list->next != nullptr) list = list->next;
    list->next = table;
}

void TR_AddEntityTable(TR_Entity* entity, TR_Table* table) {
    TR_AddTable(entity->tables, table);
}

void TR_AddKeyValue(TR_KeyValue* list, const char* key, const char* value) {
    TR_KeyValue* pair = AllocKeyValueStack(kWriterForm);
    pair->key = SafeStrdup(key, kWriterForm);
    pair->value = SafeStrdup(value, kWriterForm);
    while (list->next != nullptr) list = list->next;
    list->next = pair;
}

void TR_AddEntityKeyValue(TR_Entity* entity, const char* key, const char* value) {
    TR_AddKeyValue(entity->keyValues, key, value);
}

void TR_AddEntityKeyValueInt(TR_Entity* entity, const char* key, int value) {
    char text[kNumberSize];
    FormatInt(value, text);
    TR_AddEntityKeyValue(entity, key, text);
}

void TR_AddEntityKeyValueFloat(TR_Entity* entity, const char* key, float value) {
    char text[kNumberSize];
    FormatFloat(value, text);
    TR_AddEntityKeyValue(entity, key, text);
}

void TR_SetTableName(TR_Table* table, const char* name) {
    table->name = SafeStrdup(name, kWriterForm);
}

void SetTableColumns(TR_Table* table, int count) {
    table->columns = count;
    table->columnNames = NewTextArray(count);
}

void TR_SetColumnName(TR_Table* table, int index, const char* name) {
    if (index < 0 || index >= table->columns || table->columnNames == nullptr) {
        WriterFault("TR_SetColumnName: Invalid column index.\n");
    }
    table->columnNames[index] = SafeStrdup(name, kWriterForm);
}

void SetTableRows(TR_Table* table, int count) {
    table->rows = count;
    table->rowTexts = NewTextArray(count);
}

TR_Table* TR_NewNamedTable(const char* name, const char* const* columns, int count, int rows) {
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    TR_SetTableName(table, name);
    SetTableColumns(table, count);
    for (int c = 0; c < count; ++c) TR_SetColumnName(table, c, columns[c]);
    SetTableRows(table, rows);
    return table;
}

TR_Table* TR_AddNamedTable(TR_Entity* entity, const char* name, const char* const* columns, int count,
                           int rows) {
    TR_Table* table = TR_NewNamedTable(name, columns, count, rows);
    TR_AddEntityTable(entity, table);
    return table;
}

void TR_ReSetTableRows(TR_Table* table, int newRows) {
    if (newRows <= 0 || newRows <= table->rows) {
        printf("TR_ReSetTableRows: Invalid newrows.\n");
        exit(2);
    }
    size_t bytes = static_cast<size_t>(newRows) * sizeof(char*);
    auto* grown = static_cast<char**>(realloc(table->rowTexts, bytes));
    if (grown == nullptr) {
        printf("TR_ReSetTableRows: Unable to reallocate memory.\n");
        exit(2);
    }
    int kept = std::max(table->rows, 0);
    std::fill(grown + kept, grown + newRows, nullptr);
    table->rowTexts = grown;
    table->rows = newRows;
}

void TR_AddRowValue(TR_Table* table, int row, const char* text) {
    if (row >= table->rows && row < table->rows + kRowGrowth) {
        fputs(" * ", stdout);
        TR_ReSetTableRows(table, table->rows + kRowGrowth);
    }
    // Rows beyond one growth step would be written outside the array.
    if (row < 0 || row >= table->rows) WriterFault("TR_AddRowValue: Invalid row.\n");
    if (text == nullptr) text = kUnset;
    bool quoted = strchr(text, ' ') != nullptr;
    char* old = table->rowTexts[row];
    size_t oldLength = old != nullptr ? strlen(old) : 0;
    size_t textLength = strlen(text);
    size_t length = oldLength + 1 + textLength + (quoted ? 2 : 0);
    char* joined = static_cast<char*>(TR_AllocBytes(length + 1, kWriterForm));
    char* p = joined;
    if (oldLength > 0) p = std::copy_n(old, oldLength, p);
    *p++ = ' ';
    if (quoted) *p++ = '"';
    p = std::copy_n(text, textLength, p);
    if (quoted) *p++ = '"';
    *p = '\0';
    // A loaded row lives inside its file buffer and is not a block of its own.
    if (old != nullptr && !TR_IsLoadedText(old)) free(old);
    table->rowTexts[row] = joined;
}

void TR_AddRowInt(TR_Table* table, int row, int value) {
    char text[kNumberSize];
    FormatInt(value, text);
    TR_AddRowValue(table, row, text);
}

void TR_AddRowFloat(TR_Table* table, int row, float value) {
    char text[kNumberSize];
    FormatFloat(value, text);
    TR_AddRowValue(table, row, text);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Output gathered in large blocks; a failed write is remembered and
// reported once at the end.
struct TextOut {
    FILE* file;
    std::string block;
    bool failed = false;
};

constexpr size_t kBlockSize = 1 << 20;

void Flush(TextOut& out) {
    if (!out.block.empty() &&
        fwrite(out.block.data(), 1, out.block.size(), out.file) != out.block.size()) {
        out.failed = true;
    }
    out.block.clear();
}

void Put(TextOut& out, const char* text) {
    out.block += text != nullptr ? text : kUnset;
    if (out.block.size() >= kBlockSize) Flush(out);
}

void WriteTable(TextOut& out, const TR_Table* table) {
    char number[kNumberSize];
    Put(out, "{");
    Put(out, kLineEnd);
    Put(out, table->kind);
    Put(out, " ");
    Put(out, table->name);
    Put(out, " ");
    FormatInt(table->rows, number);
    Put(out, number);
    Put(out, " ");
    FormatInt(table->columns, number);
    Put(out, number);
    Put(out, " ");
    for (int i = 0; i < table->columns; ++i) {
        Put(out, table->columnNames != nullptr ? table->columnNames[i] : nullptr);
        Put(out, " ");
    }
    Put(out, kLineEnd);
    for (int i = 0; i < table->rows; ++i) {
        Put(out, table->rowTexts != nullptr ? table->rowTexts[i] : nullptr);
        Put(out, kLineEnd);
    }
    Put(out, "}");
    Put(out, kLineEnd);
}

void WriteEntity(TextOut& out, const TR_Entity* entity) {
    Put(out, "{");
    Put(out, kLineEnd);
    for (const TR_KeyValue* pair = entity->keyValues->next; pair != nullptr; pair = pair->next) {
        Put(out, "    \"");
        Put(out, pair->key);
        Put(out, "\" \"");
        Put(out, pair->value);
        Put(out, "\"");
        Put(out, kLineEnd);
    }
    for (const TR_Table* table = entity->tables->next; table != nullptr; table = table->next) {
        WriteTable(out, table);
    }
    Put(out, "}");
    Put(out, kLineEnd);
}

}  // namespace

void TR_WriteTRIFile(const char* path, TR_Entity* list) {
    TextOut out{fopen(path, "wb"), {}};
    if (out.file == nullptr) {
        printf("(TR)WriteTRIFile: could not create %s.\n", path);
        exit(1);
    }
    out.block.reserve(kBlockSize + kBlockSize / 4);
    for (const TR_Entity* entity = list->next; entity != nullptr; entity = entity->next) {
        WriteEntity(out, entity);
    }
    Flush(out);
    if (ferror(out.file) != 0) out.failed = true;
    if (fclose(out.file) != 0) out.failed = true;
    if (out.failed) {
        printf("(TR)WriteTRIFile: could not write %s.\n", path);
        exit(1);
    }
}
