// The writer: building a model in memory and writing it as a table file
// with CR LF line ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "errors.h"
#include "internal.h"
#include "tablelib.h"

namespace {

constexpr SafeMallocForm kWriterForm = SAFEMALLOC_REPORT_MEMORY;
// Rows added when a value goes to a row beyond the table's count.
constexpr int kRowGrowth = 500;
// Written in place of a name or text that was never set.
constexpr const char* kUnset = "(null)";
constexpr const char* kLineEnd = "\r\n";

[[noreturn]] void WriterFault(const char* message)
{
    TR_Fail(1, "%s", message);
}

// count null text pointers for a table's names or rows; null for the
// count -1, which means "not set".
char** NewTextArray(int count)
{
    if (count == -1)
        return nullptr;
    // Any other negative count is a size that cannot be allocated.
    if (count < 0)
        TR_AllocCount(count, kWriterForm);
    size_t bytes = static_cast<size_t>(count) * sizeof(char*);
    auto* texts = static_cast<char**>(TR_AllocBytes(bytes, kWriterForm));
    std::fill_n(texts, count, nullptr);
    return texts;
}

} // namespace

// ---------------------------------------------------------------------------
// Building

void TR_CreateEntity(TR_Entity** out)
{
    return TR_ExitOnFailure([&]() -> void { *out = AllocTableStack("table", kWriterForm); });
}

void TR_CreateTable(TR_Table** out)
{
    return TR_ExitOnFailure([&]() -> void { *out = TR_AllocTable("table", kWriterForm); });
}

void TR_AddEntity(TR_Entity* list, TR_Entity* entity)
{
    while (list->next != nullptr)
        list = list->next;
    list->next = entity;
}

void TR_AddTable(TR_Table* list, TR_Table* table)
{
    while (list->next != nullptr)
        list = list->next;
    list->next = table;
}

void TR_AddEntityTable(TR_Entity* entity, TR_Table* table)
{
    TR_AddTable(entity->tables, table);
}

void TR_AddKeyValue(TR_KeyValue* list, const char* key, const char* value)
{
    return TR_ExitOnFailure([&]() -> void {
        TR_KeyValue* pair = AllocKeyValueStack(kWriterForm);
        pair->key = TR_CopyText(key, kWriterForm);
        pair->value = TR_CopyText(value, kWriterForm);
        while (list->next != nullptr)
            list = list->next;
        list->next = pair;
    });
}

void TR_AddEntityKeyValue(TR_Entity* entity, const char* key, const char* value)
{
    TR_AddKeyValue(entity->keyValues, key, value);
}

void TR_AddEntityKeyValueInt(TR_Entity* entity, const char* key, int value)
{
    char text[TR_NUMBER_SIZE];
    TR_FormatInt(value, text);
    TR_AddEntityKeyValue(entity, key, text);
}

void TR_AddEntityKeyValueFloat(TR_Entity* entity, const char* key, float value)
{
    char text[TR_NUMBER_SIZE];
    TR_FormatFloat(value, text);
    TR_AddEntityKeyValue(entity, key, text);
}

namespace {

void SetColumns(TR_Table* table, int count)
{
    table->columns = count;
    table->columnNames = NewTextArray(count);
}

void SetColumnName(TR_Table* table, int index, const char* name)
{
    if (index < 0 || index >= table->columns || table->columnNames == nullptr) {
        WriterFault("TR_SetColumnName: Invalid column index.\n");
    }
    table->columnNames[index] = TR_CopyText(name, kWriterForm);
}

void SetRows(TR_Table* table, int count)
{
    table->rows = count;
    table->rowTexts = NewTextArray(count);
    table->rowShared = count >= 0 ? static_cast<unsigned char*>(
                                        TR_AllocZeroBytes(static_cast<size_t>(count), kWriterForm))
                                  : nullptr;
}

} // namespace

void TR_SetTableName(TR_Table* table, const char* name)
{
    TR_ExitOnFailure([&] { table->name = TR_CopyText(name, kWriterForm); });
}

void SetTableColumns(TR_Table* table, int count)
{
    TR_ExitOnFailure([&] { SetColumns(table, count); });
}

void TR_SetColumnName(TR_Table* table, int index, const char* name)
{
    TR_ExitOnFailure([&] { SetColumnName(table, index, name); });
}

void SetTableRows(TR_Table* table, int count)
{
    TR_ExitOnFailure([&] { SetRows(table, count); });
}

TR_Table* TR_BuildNamedTable(const char* name, const char* const* columns, int count, int rows)
{
    TR_Table* table = TR_AllocTable("table", kWriterForm);
    table->name = TR_CopyText(name, kWriterForm);
    SetColumns(table, count);
    for (int c = 0; c < count; ++c)
        SetColumnName(table, c, columns[c]);
    SetRows(table, rows);
    return table;
}

TR_Table* TR_NewNamedTable(const char* name, const char* const* columns, int count, int rows)
{
    return TR_ExitOnFailure([&] { return TR_BuildNamedTable(name, columns, count, rows); });
}

TR_Table* TR_AddNamedTable(TR_Entity* entity, const char* name, const char* const* columns,
                           int count, int rows)
{
    TR_Table* table = TR_NewNamedTable(name, columns, count, rows);
    TR_AddEntityTable(entity, table);
    return table;
}

namespace {

void ReSetRows(TR_Table* table, int newRows)
{
    if (newRows <= 0 || newRows <= table->rows)
        TR_Fail(2, "TR_ReSetTableRows: Invalid newrows.\n");
    size_t bytes = static_cast<size_t>(newRows) * sizeof(char*);
    auto* grown = static_cast<char**>(realloc(table->rowTexts, bytes));
    if (grown == nullptr)
        TR_Fail(2, "TR_ReSetTableRows: Unable to reallocate memory.\n");
    int kept = std::max(table->rows, 0);
    std::fill(grown + kept, grown + newRows, nullptr);
    table->rowTexts = grown;
    auto* shared = static_cast<unsigned char*>(realloc(table->rowShared, newRows));
    if (shared == nullptr)
        TR_Fail(2, "TR_ReSetTableRows: Unable to reallocate memory.\n");
    // A table built by hand may have had no flags: its rows were its own.
    int flagged = table->rowShared != nullptr ? kept : 0;
    std::fill(shared + flagged, shared + newRows, 0);
    table->rowShared = shared;
    table->rows = newRows;
}

} // namespace

void TR_ReSetTableRows(TR_Table* table, int newRows)
{
    TR_ExitOnFailure([&] { ReSetRows(table, newRows); });
}

namespace {

// A new block of row texts per kRowBlockBytes of rows.
constexpr size_t kRowBlockBytes = 1 << 20;

// Room for bytes in the buffer's current block, or in a new one. The rows
// carved from a block are flagged shared like a loaded file's, so that
// their texts are never freed one by one and the field path reads them as
// it reads a loaded file; a block ends in the same zero padding.
char* TakeRowSpace(TR_RowValues& values, size_t bytes)
{
    if (values.room < bytes) {
        size_t size = std::max(kRowBlockBytes, bytes);
        values.block = static_cast<char*>(TR_AllocZeroBytes(size + TR_LOADED_PADDING, kWriterForm));
        values.room = size;
    }
    char* space = values.block;
    values.block += bytes;
    values.room -= bytes;
    return space;
}

// Appends length bytes made by fill(p) to the row's text, growing the table
// first when row lies within one growth step beyond it. The new text comes
// from allocate(bytes), a block of its own unless shared.
template <typename Fill, typename Allocate>
void ExtendRow(TR_Table* table, int row, size_t length, Fill fill, Allocate allocate, bool shared)
{
    if (row >= table->rows && row < table->rows + kRowGrowth) {
        fputs(" * ", stdout);
        ReSetRows(table, table->rows + kRowGrowth);
    }
    // Rows beyond one growth step would be written outside the array.
    if (row < 0 || row >= table->rows)
        WriterFault("TR_AddRowValue: Invalid row.\n");
    char* old = table->rowTexts[row];
    size_t oldLength = old != nullptr ? strlen(old) : 0;
    char* joined = allocate(oldLength + length + 1);
    if (oldLength > 0)
        std::copy_n(old, oldLength, joined);
    fill(joined + oldLength);
    joined[oldLength + length] = '\0';
    // A shared row lives inside a larger buffer and is not a block of its own.
    if (old != nullptr && !TR_IsSharedRow(table, row))
        free(old);
    table->rowTexts[row] = joined;
    // A table without flags has only rows of their own (a view or a table
    // built by hand); shared texts need the flags set up by SetTableRows.
    if (table->rowShared != nullptr)
        table->rowShared[row] = shared ? 1 : 0;
}

// The bytes one value adds to a row: a space, then the text, quoted when
// it holds a space.
struct RowValue {
    const char* text;
    size_t length;
    bool quoted;
};

RowValue MakeRowValue(const char* text)
{
    if (text == nullptr)
        text = kUnset;
    return {text, strlen(text), strchr(text, ' ') != nullptr};
}

size_t RowValueLength(const RowValue& value)
{
    return 1 + value.length + (value.quoted ? 2 : 0);
}

char* PutRowValue(const RowValue& value, char* p)
{
    *p++ = ' ';
    if (value.quoted)
        *p++ = '"';
    p = std::copy_n(value.text, value.length, p);
    if (value.quoted)
        *p++ = '"';
    return p;
}

} // namespace

void TR_AppendRowValue(TR_Table* table, int row, const char* text)
{
    RowValue value = MakeRowValue(text);
    ExtendRow(
        table, row, RowValueLength(value), [&](char* p) { PutRowValue(value, p); },
        [](size_t bytes) { return static_cast<char*>(TR_AllocBytes(bytes, kWriterForm)); }, false);
}

void TR_AddRowValue(TR_Table* table, int row, const char* text)
{
    TR_ExitOnFailure([&] { TR_AppendRowValue(table, row, text); });
}

void TR_AppendRowInt(TR_Table* table, int row, int value)
{
    char text[TR_NUMBER_SIZE];
    TR_FormatInt(value, text);
    TR_AppendRowValue(table, row, text);
}

void TR_AddRowInt(TR_Table* table, int row, int value)
{
    TR_ExitOnFailure([&] { TR_AppendRowInt(table, row, value); });
}

void TR_AddRowFloat(TR_Table* table, int row, float value)
{
    return TR_ExitOnFailure([&]() -> void {
        char text[TR_NUMBER_SIZE];
        TR_FormatFloat(value, text);
        TR_AddRowValue(table, row, text);
    });
}

void TR_PushRowValue(TR_RowValues& values, const char* text)
{
    return TR_ExitOnFailure([&]() -> void {
        RowValue value = MakeRowValue(text);
        size_t at = values.text.size();
        values.text.resize(at + RowValueLength(value));
        PutRowValue(value, values.text.data() + at);
    });
}

namespace {

// A number holds no space, so it is appended as it stands.
void PushNumber(TR_RowValues& values, const char* text, int length)
{
    values.text.push_back(' ');
    values.text.append(text, static_cast<size_t>(length));
}

} // namespace

void TR_PushRowInt(TR_RowValues& values, int value)
{
    char text[TR_NUMBER_SIZE];
    PushNumber(values, text, TR_FormatInt(value, text));
}

void TR_PushRowFloat(TR_RowValues& values, float value)
{
    char text[TR_NUMBER_SIZE];
    PushNumber(values, text, TR_FormatFloat(value, text));
}

void TR_AddRowValues(TR_Table* table, int row, TR_RowValues& values)
{
    return TR_ExitOnFailure([&]() -> void {
        if (values.text.empty())
            return;
        const std::string& text = values.text;
        ExtendRow(
            table, row, text.size(), [&](char* p) { std::copy(text.begin(), text.end(), p); },
            [&](size_t bytes) { return TakeRowSpace(values, bytes); }, true);
        values.text.clear();
    });
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// The text of a file as a list of steps in file order, cut into pieces of
// about kPieceLines lines that can be formatted apart and on any thread.
enum class StepKind { OpenEntity, OpenTable, Rows, CloseTable, CloseEntity };

struct Step {
    StepKind kind;
    const TR_Entity* entity;
    const TR_Table* table;
    int first; // rows [first, end) of a Rows step
    int end;
};

// Enough lines for a piece to be worth a write of its own, few enough that
// a large table makes many pieces for many threads.
constexpr int kPieceLines = 1024;
// The text gathered before each write on one thread.
constexpr size_t kBlockSize = 1 << 20;

struct FilePlan {
    std::vector<Step> steps;
    std::vector<size_t> pieces; // first step of each piece, then steps.size()
};

// Adds steps to the plan, starting a new piece once the current one holds
// kPieceLines lines.
struct PlanBuilder {
    FilePlan& plan;
    long long lines = 0;

    void Add(const Step& step, long long stepLines)
    {
        plan.steps.push_back(step);
        lines += stepLines;
        if (lines >= kPieceLines) {
            plan.pieces.push_back(plan.steps.size());
            lines = 0;
        }
    }
};

int CountedPairs(const TR_Entity* entity)
{
    int pairs = 0;
    for (const TR_KeyValue* pair = entity->keyValues->next; pair != nullptr; pair = pair->next)
        ++pairs;
    return pairs;
}

FilePlan PlanFile(const TR_Entity* list)
{
    FilePlan plan;
    plan.pieces.push_back(0);
    PlanBuilder builder{plan};
    for (const TR_Entity* entity = list->next; entity != nullptr; entity = entity->next) {
        builder.Add({StepKind::OpenEntity, entity, nullptr, 0, 0}, 1 + CountedPairs(entity));
        for (const TR_Table* table = entity->tables->next; table != nullptr; table = table->next) {
            builder.Add({StepKind::OpenTable, entity, table, 0, 0}, 2);
            for (int first = 0; first < table->rows;) {
                long long room = kPieceLines - builder.lines;
                int end = room < table->rows - first ? first + static_cast<int>(room) : table->rows;
                builder.Add({StepKind::Rows, entity, table, first, end}, end - first);
                first = end;
            }
            builder.Add({StepKind::CloseTable, entity, table, 0, 0}, 1);
        }
        builder.Add({StepKind::CloseEntity, entity, nullptr, 0, 0}, 1);
    }
    if (plan.pieces.back() != plan.steps.size())
        plan.pieces.push_back(plan.steps.size());
    return plan;
}

void Put(std::string& out, const char* text)
{
    out += text != nullptr ? text : kUnset;
}

const char* RowTextOrNull(const TR_Table* table, int row)
{
    return table->rowTexts != nullptr ? table->rowTexts[row] : nullptr;
}

void PutTableHeader(std::string& out, const TR_Table* table)
{
    char number[TR_NUMBER_SIZE];
    Put(out, "{");
    Put(out, kLineEnd);
    Put(out, table->kind);
    Put(out, " ");
    Put(out, table->name);
    Put(out, " ");
    TR_FormatInt(table->rows, number);
    Put(out, number);
    Put(out, " ");
    TR_FormatInt(table->columns, number);
    Put(out, number);
    Put(out, " ");
    for (int i = 0; i < table->columns; ++i) {
        Put(out, table->columnNames != nullptr ? table->columnNames[i] : nullptr);
        Put(out, " ");
    }
    Put(out, kLineEnd);
}

void PutEntityHeader(std::string& out, const TR_Entity* entity)
{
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
}

void PutStep(std::string& out, const Step& step)
{
    switch (step.kind) {
    case StepKind::OpenEntity: PutEntityHeader(out, step.entity); break;
    case StepKind::OpenTable: PutTableHeader(out, step.table); break;
    case StepKind::Rows:
        for (int i = step.first; i < step.end; ++i) {
            Put(out, RowTextOrNull(step.table, i));
            Put(out, kLineEnd);
        }
        break;
    case StepKind::CloseTable:
    case StepKind::CloseEntity:
        Put(out, "}");
        Put(out, kLineEnd);
        break;
    }
}

// Bytes of a piece's text, without making it: rows are measured where they
// are, the few other lines are made in scratch.
size_t PieceLength(const FilePlan& plan, size_t piece, std::string& scratch)
{
    size_t length = 0;
    for (size_t s = plan.pieces[piece]; s < plan.pieces[piece + 1]; ++s) {
        const Step& step = plan.steps[s];
        if (step.kind == StepKind::Rows) {
            for (int i = step.first; i < step.end; ++i) {
                const char* text = RowTextOrNull(step.table, i);
                length += strlen(text != nullptr ? text : kUnset) + strlen(kLineEnd);
            }
        } else {
            scratch.clear();
            PutStep(scratch, step);
            length += scratch.size();
        }
    }
    return length;
}

// The open output file. A failed write is remembered and reported once at
// the end; pieces written on several threads set it from any of them.
// Writes to one file take the kernel's lock on it in turn anyway; taking
// ours first lets the threads waiting for it sleep instead of spinning on
// that lock.
struct OutFile {
    int fd;
    bool regular;
    std::atomic<bool> failed{false};
    std::mutex writing;
};

// Writes all of bytes at offset, or at the file's position when offset is
// negative.
void WriteAll(OutFile& out, const char* bytes, size_t length, off_t offset)
{
    while (length > 0) {
        ssize_t done =
            offset < 0 ? write(out.fd, bytes, length) : pwrite(out.fd, bytes, length, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            out.failed = true;
            return;
        }
        bytes += done;
        length -= static_cast<size_t>(done);
        if (offset >= 0)
            offset += done;
    }
}

// One thread: every step in order, written in blocks at the file position.
off_t WriteInOrder(OutFile& out, const FilePlan& plan)
{
    std::string block;
    block.reserve(kBlockSize + kBlockSize / 4);
    off_t total = 0;
    auto flush = [&] {
        WriteAll(out, block.data(), block.size(), -1);
        total += static_cast<off_t>(block.size());
        block.clear();
    };
    for (const Step& step : plan.steps) {
        PutStep(block, step);
        if (block.size() >= kBlockSize)
            flush();
    }
    flush();
    return total;
}

// Runs of whole pieces written at once per thread that writes: with many
// more, the threads would spend the write waiting to be woken for their
// turn at the file.
constexpr int kWriteRunsPerThread = 4;

// Starts writing out a file that another one is written beside. A
// companion comes from a stdio stream whose blocks the file system has not
// yet allocated; one that guards a file renamed over another (ext4) then
// allocates them and starts their writes inside the rename, on the one
// thread renaming. Started here, on a thread of the text's while the others
// make it, the rename has little left to do. Only a hint to the kernel: the
// bytes are the same whether it is taken or not, so a failure is ignored.
void StartWriteBack(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(fd);
}

// Many threads: the pieces are measured and placed one after another; then
// runs of pieces of about even bytes are each made in one buffer and
// written at their place, one run at a time. The write-back of writeBack
// (when not empty) is started beside them, as the first item.
off_t WriteInPieces(OutFile& out, const FilePlan& plan, const TR_Threads& threads,
                    const std::string& writeBack)
{
    int pieces = static_cast<int>(plan.pieces.size()) - 1;
    std::vector<TR_PerThread<std::string>> buffers(static_cast<size_t>(threads.count));
    std::vector<off_t> offsets(static_cast<size_t>(pieces) + 1, 0);
    threads.run(pieces, [&](int piece, int thread) {
        auto p = static_cast<size_t>(piece);
        offsets[p + 1] =
            static_cast<off_t>(PieceLength(plan, p, buffers[static_cast<size_t>(thread)].value));
    });
    for (size_t p = 1; p < offsets.size(); ++p)
        offsets[p] += offsets[p - 1];
    // The file's blocks taken at once, which spares the writes reserving
    // them page by page; where the file system cannot, the writes do.
    if (out.regular && offsets.back() > 0)
        fallocate(out.fd, 0, 0, offsets.back());
    // Run r begins at the first piece that begins at or after its share.
    int runs = std::min(pieces, threads.count * kWriteRunsPerThread);
    std::vector<size_t> firsts(static_cast<size_t>(runs) + 1, static_cast<size_t>(pieces));
    size_t piece = 0;
    for (int r = 0; r < runs; ++r) {
        off_t share = offsets.back() / runs * r;
        while (piece < static_cast<size_t>(pieces) && offsets[piece] < share)
            ++piece;
        firsts[static_cast<size_t>(r)] = piece;
    }
    int side = writeBack.empty() ? 0 : 1;
    threads.run(side + runs, [&](int item, int thread) {
        if (item < side) {
            StartWriteBack(writeBack);
            return;
        }
        auto r = static_cast<size_t>(item - side);
        std::string& text = buffers[static_cast<size_t>(thread)].value;
        text.clear();
        for (size_t s = plan.pieces[firsts[r]]; s < plan.pieces[firsts[r + 1]]; ++s)
            PutStep(text, plan.steps[s]);
        std::lock_guard<std::mutex> turn(out.writing);
        WriteAll(out, text.data(), text.size(), offsets[firsts[r]]);
    });
    return offsets.back();
}

// Writes the plan to fd; false when any byte did not reach the file. The
// write-back of writeBack (when not empty) is started beside the text when
// it is written on many threads.
bool WritePlan(int fd, bool regular, const FilePlan& plan, const TR_Threads& threads,
               const std::string& writeBack = {})
{
    OutFile out{fd, regular, {false}, {}};
    // Places in the file need a regular one; anything else gets the text
    // in order.
    bool pieces = out.regular && threads.count > 1 && plan.pieces.size() > 2;
    off_t length = pieces ? WriteInPieces(out, plan, threads, writeBack) : WriteInOrder(out, plan);
    if (out.regular && ftruncate(out.fd, length) != 0)
        out.failed = true;
    if (close(out.fd) != 0)
        out.failed = true;
    return !out.failed;
}

// A name that is not a file of its own (a device, a pipe) is written in
// place: renaming over it would replace it. A folder cannot be written.
void WriteInPlace(const char* path, const FilePlan& plan, const TR_Threads& threads)
{
    int fd = open(path, O_WRONLY | O_CREAT, 0666);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0)
            close(fd);
        TR_Fail(1, "(TR)WriteTRIFile: could not create %s.\n", path);
    }
    if (!WritePlan(fd, S_ISREG(info.st_mode), plan, threads))
        TR_Fail(1, "(TR)WriteTRIFile: could not write %s.\n", path);
}

// The name the companion of path is written under until it is placed
// (TR_OpenBinaryTablePending).
std::string PendingCompanionName(const char* path)
{
    char companion[TR_NAME_SIZE];
    TR_MakeCompanionName(path, companion);
    return std::string(companion) + TR_PENDING_SUFFIX;
}

// Renames the companion written under its pending name to its own; false
// when that fails.
bool PlaceCompanion(const char* path)
{
    char companion[TR_NAME_SIZE];
    TR_MakeCompanionName(path, companion);
    return rename(PendingCompanionName(path).c_str(), companion) == 0;
}

void RemovePendingCompanion(const char* path)
{
    unlink(PendingCompanionName(path).c_str());
}

// The whole text goes to a file beside path, which replaces path only once
// every byte is written: a failed write leaves what path held before. With
// a companion, its pending file is renamed to its own name first, once the
// table is whole, and removed when the table cannot be written.
void WriteModel(const char* path, TR_Entity* list, const TR_Threads& threads, bool companion)
{
    FilePlan plan = PlanFile(list);
    struct stat info {};
    bool exists = stat(path, &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        if (companion)
            RemovePendingCompanion(path);
        TR_Fail(1, "(TR)WriteTRIFile: could not create %s.\n", path);
    }
    if (exists && !S_ISREG(info.st_mode)) {
        try {
            WriteInPlace(path, plan, threads);
        } catch (const TR_Failure&) {
            if (companion)
                RemovePendingCompanion(path);
            throw;
        }
        if (companion && !PlaceCompanion(path))
            TR_Fail(1, "(TR)WriteTRIFile: could not write %s.\n", path);
        return;
    }
    // A link is written through: the file it names is replaced, the link
    // stays. The new file keeps the old one's permissions.
    std::string target = path;
    struct stat own {};
    if (exists && lstat(path, &own) == 0 && S_ISLNK(own.st_mode)) {
        if (char* resolved = realpath(path, nullptr)) {
            target = resolved;
            free(resolved);
        }
    }
    std::string pending = target + TR_PENDING_SUFFIX;
    std::string companionPending = companion ? PendingCompanionName(path) : std::string();
    int fd = open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        if (companion)
            RemovePendingCompanion(path);
        TR_Fail(1, "(TR)WriteTRIFile: could not create %s.\n", path);
    }
    if (exists)
        fchmod(fd, info.st_mode & 07777);
    bool written = WritePlan(fd, true, plan, threads, companionPending);
    if (written && companion && !PlaceCompanion(path))
        written = false;
    if (written && rename(pending.c_str(), target.c_str()) != 0)
        written = false;
    if (!written) {
        unlink(pending.c_str());
        if (companion)
            RemovePendingCompanion(path);
        TR_Fail(1, "(TR)WriteTRIFile: could not write %s.\n", path);
    }
}

} // namespace

void TR_WriteTRIFile(const char* path, TR_Entity* list)
{
    TR_WriteTRIFile(path, list, TR_Threads{});
}

void TR_WriteTRIFile(const char* path, TR_Entity* list, const TR_Threads& threads)
{
    TR_ExitOnFailure([&] { WriteModel(path, list, threads, false); });
}

bool TR_TryWriteTRIFile(const char* path, TR_Entity* list, const TR_Threads& threads,
                        TR_Failure* failure)
{
    return TR_ReportFailure([&] { WriteModel(path, list, threads, false); }, failure);
}

void TR_WriteTRIFileWithCompanion(const char* path, TR_Entity* list, const TR_Threads& threads)
{
    TR_ExitOnFailure([&] { WriteModel(path, list, threads, true); });
}

bool TR_TryWriteTRIFileWithCompanion(const char* path, TR_Entity* list, const TR_Threads& threads,
                                     TR_Failure* failure)
{
    return TR_ReportFailure([&] { WriteModel(path, list, threads, true); }, failure);
}
