/*
 * Words mapcook's recurring failures and hands each to FatalError, so callers pass only the facts:
 * table, row, field and value.
 */
#include "fatal.h"

#include "safewrite.h"

void FailCoded(const char* message)
{
    // The message goes in as an argument, so a percent sign in it is printed as it stands. A line
    // end inside it puts " [0]" on the next line.
    FatalError("%s [0]\n", message);
}

void FailShortRow(const char* table, int row)
{
    FatalError("ReadBsp:  %s row %d has too few cells", table, row);
}

void FailIndex(const char* table, int row, const char* column, int64_t value)
{
    // The cast matches %lld on platforms where int64_t is a plain long.
    FatalError("ReadBsp:  %s row %d: %s %lld out of range", table, row, column,
               static_cast<long long>(value));
}

void FailShortRecord(const char* table, int row, int bin, int length, int64_t needed)
{
    FatalError("ReadBsp:  %s row %d: binary record %d holds %d bytes, %lld needed", table, row, bin,
               length, static_cast<long long>(needed));
}

void FailShortField(const char* record, int index, const char* field, int value)
{
    FatalError("OutputModel:  %s %d: %s %d does not fit in 16 bits", record, index, field, value);
}

void FailIndexedCount(const char* record, int index, const char* field, int value,
                      const char* records, size_t count, size_t limit)
{
    FatalError("OutputModel:  %s %d: %s %d does not fit in 16 bits: the level has %zu %s, "
               "the OBM numbers at most %zu",
               record, index, field, value, count, records, limit);
}
