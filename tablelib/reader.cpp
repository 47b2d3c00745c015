// LoadTRIFile: one read of the whole file into one buffer, split into lines
// in place (each line end becomes the terminating zero of its text), then
// parsed line by line into entities, key values and tables. Row texts are
// not copied: they stay in the buffer, which lives as long as the model.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "errors.h"
#include "internal.h"
#include "tablelib.h"

namespace {

constexpr SafeMallocForm kReaderForm = SAFEMALLOC_REPORT_COUNT;

// The state of one load, passed through the parse so that loads on
// different threads never meet.
// What the first token of a line is, found while the line is split off;
// the parse asks it of every line, and the full tests run only for lines
// whose kind is LINE_CHECK.
enum LineKind : unsigned char {
    LINE_OTHER,   // a first token that is neither brace
    LINE_OPENING, // a lone opening brace
    LINE_CLOSING, // a lone closing brace
    LINE_CHECK,   // blank, or quoted first token: tested in full, in order
};

// A table's row texts, still to be taken from the lines once the parse is
// done: rows line pointers from line first on.
struct RowCopy {
    TR_Table* table;
    size_t first;
    size_t rows;
};

struct LoadState {
    const char* path;
    char* text; // the file, one extra byte for the last zero
    size_t length;
    size_t lineCount;
    std::unique_ptr<char*[]> lines;    // start of each line, zero-terminated in place
    std::unique_ptr<LineKind[]> kinds; // of each line
    std::vector<RowCopy> rowCopies;    // in the order of the tables
};

[[noreturn]] void FormatError(const LoadState& state, int line, const char* what)
{
    TR_Fail(1, "(TR)LoadTRIFile: %s line %d: %s.\n", state.path, line + 1, what);
}

int LineCount(const LoadState& state)
{
    return static_cast<int>(state.lineCount);
}

// Files smaller than this are read and split on the calling thread alone.
constexpr size_t kParallelBytes = 1 << 20;
// Parts of the file per lent thread: enough that uneven parts even out
// however the lender hands them out.
constexpr int kPartsPerThread = 16;
// The buffer's bytes read by one thread: those one page-table page maps.
constexpr size_t kReadSpan = size_t(2) << 20;

bool UsesThreads(const TR_Threads& threads, size_t length)
{
    return threads.count > 1 && length >= kParallelBytes;
}

int PartCount(const TR_Threads& threads)
{
    return threads.count * kPartsPerThread;
}

// Reads [begin, end) of the file at text + begin; returns where the bytes
// read end (short when the file shrank meanwhile).
size_t ReadPart(int fd, char* text, size_t begin, size_t end)
{
    size_t at = begin;
    while (at < end) {
        ssize_t done = pread(fd, text + at, end - at, static_cast<off_t>(at));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        at += static_cast<size_t>(done);
    }
    return at;
}

// Reads the file's length bytes into text in parts on the lent threads.
// The text ends where the first part came back short, as one short read
// of the whole would have ended it. Parts end where the buffer crosses a
// multiple of kReadSpan, so that threads fault in the pages of the buffer
// apart (pages under one page-table page share a lock).
size_t ReadInParts(FILE* file, char* text, size_t length, const TR_Threads& threads)
{
    size_t skew = reinterpret_cast<uintptr_t>(text) % kReadSpan;
    std::vector<size_t> ends;
    for (size_t end = kReadSpan - skew; end < length; end += kReadSpan)
        ends.push_back(end);
    ends.push_back(length);
    size_t parts = ends.size();
    std::vector<size_t> got(parts);
    int fd = fileno(file);
    threads.run(static_cast<int>(parts), [&](int part, int) {
        auto p = static_cast<size_t>(part);
        got[p] = ReadPart(fd, text, p == 0 ? 0 : ends[p - 1], ends[p]);
    });
    for (size_t part = 0; part < parts; ++part) {
        if (got[part] < ends[part])
            return got[part];
    }
    return length;
}

// Reads the whole file into one buffer, with one read call or in parts on
// the lent threads. A path that names no regular file counts as not found.
void ReadWholeFile(LoadState& state, const TR_Threads& threads)
{
    FILE* file = fopen(state.path, "rb");
    struct stat info {};
    if (file == nullptr || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (file != nullptr)
            fclose(file);
        TR_Fail(1, "(TR)LoadTRIFile: File %s not found.\n", state.path);
    }
    size_t length = static_cast<size_t>(info.st_size);
    // One more byte for the last text's terminating zero, then the padding
    // the field path may read into; a failure names the file's own length.
    state.text = static_cast<char*>(
        TR_AllocBytesReporting(length + 1 + TR_LOADED_PADDING, length, kReaderForm));
    state.length = UsesThreads(threads, length) ? ReadInParts(file, state.text, length, threads)
                                                : fread(state.text, 1, length, file);
    memset(state.text + state.length, 0, 1 + TR_LOADED_PADDING);
    fclose(file);
}

// The kind of the zero-terminated line.
LineKind KindOf(const char* line)
{
    const char* p = line;
    while (TR_IsBlank(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '\0' || *p == '"')
        return LINE_CHECK;
    bool lone = p[1] == '\0' || TR_IsBlank(static_cast<unsigned char>(p[1]));
    if (lone && *p == '{')
        return LINE_OPENING;
    if (lone && *p == '}')
        return LINE_CLOSING;
    return LINE_OTHER;
}

// A line ends at the first CR or LF; CR LF counts as one line end, and so
// does a lone LF or a lone CR. Calls line(start, stop) for each line of
// [p, end) in order, stop being where its line end begins.
template <typename Line>
void ForEachLine(char* p, char* end, Line line)
{
    while (p < end) {
        auto* lf = static_cast<char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        char* limit = lf != nullptr ? lf : end;
        auto* cr = static_cast<char*>(memchr(p, '\r', static_cast<size_t>(limit - p)));
        char* stop = limit;
        char* next = lf != nullptr ? lf + 1 : end;
        if (cr != nullptr) {
            stop = cr;
            next = cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1;
        }
        line(p, stop);
        p = next;
    }
}

size_t CountLines(char* p, char* end)
{
    size_t count = 0;
    ForEachLine(p, end, [&](char*, char*) { ++count; });
    return count;
}

// Splits [p, end) in place, its lines' starts and kinds going to lines and
// kinds from index first on.
void SplitSpan(char* p, char* end, LoadState& state, size_t first)
{
    ForEachLine(p, end, [&](char* start, char* stop) {
        *stop = '\0';
        state.lines[first] = start;
        state.kinds[first] = KindOf(start);
        ++first;
    });
}

// Where the parts of the text end: just after a line feed near each even
// share, or at the end of the text.
std::vector<size_t> PartEnds(const char* text, size_t length, size_t parts)
{
    std::vector<size_t> ends(parts, length);
    size_t from = 0;
    for (size_t part = 0; part + 1 < parts; ++part) {
        from = std::max(from, length / parts * (part + 1));
        const auto* lf = static_cast<const char*>(memchr(text + from, '\n', length - from));
        ends[part] = lf != nullptr ? static_cast<size_t>(lf - text) + 1 : length;
        from = ends[part];
    }
    return ends;
}

// The whole text split on one thread, or in parts on the lent threads. A
// part ends just after a line feed: a line always begins there, and no
// line end before it looks beyond it, so every part splits on its own
// exactly as the whole would, touching only its own bytes. The parts'
// lines are counted first, then each part is split into its place.
void SplitLines(LoadState& state, const TR_Threads& threads)
{
    char* text = state.text;
    size_t length = state.length;
    bool parallel = UsesThreads(threads, length);
    auto parts = parallel ? static_cast<size_t>(PartCount(threads)) : size_t(1);
    std::vector<size_t> ends = PartEnds(text, length, parts);
    auto begin = [&](size_t p) { return p == 0 ? size_t(0) : ends[p - 1]; };
    std::vector<size_t> firsts(parts + 1, 0);
    auto eachPart = [&](const std::function<void(size_t)>& work) {
        if (!parallel) {
            work(0);
            return;
        }
        threads.run(
            static_cast<int>(parts), [&](int part, int) { work(static_cast<size_t>(part)); });
    };
    eachPart([&](size_t p) { firsts[p + 1] = CountLines(text + begin(p), text + ends[p]); });
    for (size_t p = 0; p < parts; ++p)
        firsts[p + 1] += firsts[p];
    state.lineCount = firsts[parts];
    // Left unwritten: every entry is filled by the split.
    state.lines.reset(new char*[state.lineCount]);
    state.kinds.reset(new LineKind[state.lineCount]);
    eachPart([&](size_t p) { SplitSpan(text + begin(p), text + ends[p], state, firsts[p]); });
}

// The text of line i, which must not be empty or hold only blanks.
char* TakeLine(const LoadState& state, int i)
{
    char* text = state.lines[static_cast<size_t>(i)];
    const char* p = text;
    while (TR_IsBlank(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '\0')
        FormatError(state, i, "blank line");
    return text;
}

// Whether the first token of the line is the one-character token brace.
// Only a quoted first token needs the full tokeniser (and its messages).
bool FirstTokenIs(const char* line, char brace)
{
    const char* p = line;
    while (TR_IsBlank(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == brace)
        return p[1] == '\0' || TR_IsBlank(static_cast<unsigned char>(p[1]));
    if (*p != '"')
        return false;
    TR_TokenSpan span{};
    TR_RequireToken(line, TR_FindToken(line, 0, span));
    return span.length == 1 && span.begin[0] == brace;
}

// Whether line i's first token is the brace: the kind found at the split
// says so, except for the lines that need the full tests (and their faults).
bool LineOpensOrCloses(const LoadState& state, int i, char brace)
{
    LineKind kind = state.kinds[static_cast<size_t>(i)];
    if (kind == LINE_CHECK)
        return FirstTokenIs(TakeLine(state, i), brace);
    return kind == (brace == '{' ? LINE_OPENING : LINE_CLOSING);
}

bool IsOpeningLine(const LoadState& state, int i)
{
    return LineOpensOrCloses(state, i, '{');
}

bool IsClosingLine(const LoadState& state, int i)
{
    return LineOpensOrCloses(state, i, '}');
}

// Reads the header line of a table into the table.
void ReadTableHeader(const LoadState& state, int headerLine, TR_Table* table)
{
    const char* line = TakeLine(state, headerLine);
    if (FirstTokenIs(line, '}'))
        FormatError(state, headerLine, "table header expected");
    std::vector<TR_TokenSpan> tokens;
    TR_TokenScan scan{line};
    TR_TokenSpan span{};
    TR_TokenStatus status;
    while ((status = TR_NextToken(scan, span)) == TOKEN_FOUND)
        tokens.push_back(span);
    if (tokens.size() < 4) {
        TR_RequireToken(line, status);
        FormatError(state, headerLine, "table header needs kind, name, rows and columns");
    }
    table->kind = TR_CopySpan(tokens[0].begin, tokens[0].length, kReaderForm);
    table->name = TR_CopySpan(tokens[1].begin, tokens[1].length, kReaderForm);
    table->rows = TR_ReadInt(tokens[2].begin);
    table->columns = TR_ReadInt(tokens[3].begin);
    if (table->rows < -1)
        FormatError(state, headerLine, "bad row count");
    if (table->columns == -1)
        return;
    // No column count can be larger than the line that would name them.
    if (table->columns < 0 || static_cast<size_t>(table->columns) > strlen(line)) {
        FormatError(state, headerLine, "bad column count");
    }
    size_t columns = static_cast<size_t>(table->columns);
    table->columnNames = static_cast<char**>(TR_AllocBytes(columns * sizeof(char*), kReaderForm));
    for (size_t i = 0; i < columns; ++i) {
        size_t token = i + 4;
        if (token < tokens.size()) {
            table->columnNames[i] =
                TR_CopySpan(tokens[token].begin, tokens[token].length, kReaderForm);
        } else {
            // A quote fault counts only for a name that is asked for.
            if (token == tokens.size())
                TR_RequireToken(line, status);
            table->columnNames[i] = nullptr;
        }
    }
}

// Parses the table whose opening line is open and appends it to the list
// ending at tail. Returns the line where the entity resumes: the first line
// after the header whose first token is a closing brace. Rows are the
// lines after the header, by the header's count or, when that is -1, up to
// that closing line.
int PushTable(LoadState& state, TR_Table*& tail, int open)
{
    TR_Table* table = TR_AllocTable(nullptr, kReaderForm);
    tail->next = table;
    tail = table;
    if (!FirstTokenIs(TakeLine(state, open), '{')) {
        TR_Fail(1, "(TR)Table not opened with brace.\n");
    }
    int header = open + 1;
    int count = LineCount(state);
    if (header >= count)
        FormatError(state, open, "table still open at the end of the text");
    ReadTableHeader(state, header, table);
    int first = header + 1;
    if (table->rows > count - first) {
        FormatError(state, open, "table still open at the end of the text");
    }
    int close = first;
    while (close < count && !IsClosingLine(state, close))
        ++close;
    if (close >= count)
        FormatError(state, open, "table still open at the end of the text");
    bool counted = table->rows == -1;
    if (counted)
        table->rows = close - first;
    // A counted table without rows has no row array; a given count of 0
    // has an empty one.
    if (table->rows > 0 || !counted) {
        size_t rows = static_cast<size_t>(table->rows);
        table->rowTexts = static_cast<char**>(TR_AllocBytes(rows * sizeof(char*), kReaderForm));
        table->rowShared = static_cast<unsigned char*>(TR_AllocBytes(rows, kReaderForm));
        if (rows > 0)
            state.rowCopies.push_back({table, static_cast<size_t>(first), rows});
    }
    return close;
}

// Rows of a table taken apart on one thread.
constexpr size_t kCopyRows = size_t(1) << 16;

// Fills every parsed table's row texts and shared marks from the lines:
// on the lent threads for a large file, in spans of kCopyRows rows, each
// span written by one thread alone.
void CopyRows(const LoadState& state, const TR_Threads& threads)
{
    auto copy = [&](const RowCopy& c, size_t begin, size_t end) {
        memcpy(c.table->rowTexts + begin, state.lines.get() + c.first + begin,
               (end - begin) * sizeof(char*));
        memset(c.table->rowShared + begin, 1, end - begin);
    };
    if (!UsesThreads(threads, state.length)) {
        for (const RowCopy& c : state.rowCopies)
            copy(c, 0, c.rows);
        return;
    }
    struct Span {
        const RowCopy* table;
        size_t begin, end;
    };
    std::vector<Span> spans;
    for (const RowCopy& c : state.rowCopies)
        for (size_t begin = 0; begin < c.rows; begin += kCopyRows)
            spans.push_back({&c, begin, std::min(c.rows, begin + kCopyRows)});
    threads.run(static_cast<int>(spans.size()), [&](int i, int) {
        const Span& span = spans[static_cast<size_t>(i)];
        copy(*span.table, span.begin, span.end);
    });
}

void PushKeyValue(const LoadState& state, TR_KeyValue*& tail, int i)
{
    const char* line = TakeLine(state, i);
    TR_TokenScan scan{line};
    TR_TokenSpan key{};
    TR_TokenSpan value{};
    TR_RequireToken(line, TR_NextToken(scan, key));
    if (!TR_RequireToken(line, TR_NextToken(scan, value))) {
        FormatError(state, i, "key without a value");
    }
    TR_KeyValue* pair = AllocKeyValueStack(kReaderForm);
    pair->key = TR_CopySpan(key.begin, key.length, kReaderForm);
    pair->value = TR_CopySpan(value.begin, value.length, kReaderForm);
    tail->next = pair;
    tail = pair;
}

// Parses the entity whose opening line is open and appends it after tail.
// Returns the index of its closing line.
int PushEntity(LoadState& state, TR_Entity*& tail, int open)
{
    TR_Entity* entity = AllocTableStack(nullptr, kReaderForm);
    tail->next = entity;
    tail = entity;
    if (!IsOpeningLine(state, open)) {
        TR_Fail(1, "(TR)Entity not opened with brace.\n");
    }
    TR_KeyValue* pairs = entity->keyValues;
    TR_Table* tables = entity->tables;
    int count = LineCount(state);
    for (int i = open + 1; i < count; ++i) {
        if (IsClosingLine(state, i))
            return i;
        if (IsOpeningLine(state, i)) {
            i = PushTable(state, tables, i);
        } else {
            PushKeyValue(state, pairs, i);
        }
    }
    FormatError(state, open, "entity still open at the end of the text");
}

// Lines outside entities are skipped while searching for an opening line,
// but the last line of the file is never searched: when the search reaches
// it, it is taken as an opening line and must be one.
void ParseEntities(LoadState& state, TR_Entity* head)
{
    int count = LineCount(state);
    if (count <= 1)
        return; // a file of one line holds no entity
    TR_Entity* tail = head;
    int line = 0;
    for (;;) {
        while (line < count - 1 && !IsOpeningLine(state, line))
            ++line;
        line = PushEntity(state, tail, line) + 1;
        if (line >= count - 1) {
            // The line after the entity is the last one (or there is none):
            // whatever it holds, the load ends, but it is still tokenised.
            if (line == count - 1)
                FirstTokenIs(TakeLine(state, line), '{');
            return;
        }
    }
}

// The load with its faults raised. A failed load gives back the file's
// buffer; nodes made before the fault are not tracked and stay allocated.
TR_Entity* LoadModel(const char* path, const TR_Threads& threads)
{
    LoadState state{path, nullptr, 0, 0, {}, {}, {}};
    try {
        ReadWholeFile(state, threads);
        SplitLines(state, threads);
        TR_Entity* head = AllocTableStack(nullptr, kReaderForm);
        ParseEntities(state, head);
        CopyRows(state, threads);
        return head;
    } catch (...) {
        free(state.text);
        throw;
    }
}

} // namespace

TR_Entity* LoadTRIFile(const char* path)
{
    return LoadTRIFile(path, TR_Threads{});
}

TR_Entity* LoadTRIFile(const char* path, const TR_Threads& threads)
{
    return TR_ExitOnFailure([&] { return LoadModel(path, threads); });
}

bool TR_TryLoadTRIFile(const char* path, const TR_Threads& threads, TR_Entity** out,
                       TR_Failure* failure)
{
    *out = nullptr;
    return TR_ReportFailure([&] { *out = LoadModel(path, threads); }, failure);
}
