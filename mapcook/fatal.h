// mapcook's failures. Every one ends the program through FatalError (one
// message, a line end, exit status 1); these helpers give the recurring
// messages one form each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// A message in the loader's coded form: "<message> [0]".
[[noreturn]] void FailCoded(const char* message);

// A row of `table` that lacks a cell its columns call for.
[[noreturn]] void FailShortRow(const char* table, int row);

// A cell of `table` whose value names a record that does not exist.
[[noreturn]] void FailIndex(const char* table, int row, const char* column, int64_t value);

// A companion record that holds fewer bytes than its map has samples.
[[noreturn]] void FailShortRecord(const char* table, int row, int bin, int length, int64_t needed);

// A value that the OBM stores as an int16 but that does not fit in one.
[[noreturn]] void FailShortField(const char* record, int index, const char* field, int value);

// The same for an index field, when the level holds more than `limit` of
// the records it numbers: the message names their count and the limit.
[[noreturn]] void FailIndexedCount(const char* record, int index, const char* field, int value,
                                   const char* records, size_t count, size_t limit);

// Runs `allocate`; should memory run out in it, `fail` reports that (each
// array has its own message) and ends the program.
template <typename Allocate, typename Fail>
void AllocateOrFail(Allocate allocate, Fail fail)
{
    try {
        allocate();
    } catch (const std::bad_alloc&) {
        fail();
    }
}
