// The fast field path against the C library's reading of the same text:
// loaded rows (read in place, word at a time, resuming walks) and rows
// built by the writer (bounded by their length) must agree with strtod on
// every form, in any order of access.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tablelib.h"
#include "testcommon.h"

namespace {

// What the C library reads from the field that starts after the
// (column+1)-th space of text; nothing when the field is absent.
std::optional<float> Reference(const std::string& text, int column)
{
    size_t at = 0;
    for (int spaces = 0; spaces <= column; ++spaces) {
        at = text.find(' ', at);
        if (at == std::string::npos)
            return std::nullopt;
        ++at;
    }
    if (at >= text.size())
        return std::nullopt;
    return static_cast<float>(strtod(text.c_str() + at, nullptr));
}

int FieldCount(const std::string& text)
{
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        count += text[i] == ' ' && i + 1 < text.size();
    return count + 1;
}

// Rows of every form the lenient reader must handle, and of random "%G"
// values of every magnitude.
std::vector<std::string> SampleRows()
{
    std::vector<std::string> rows = {
        " 1",
        " -2.5",
        " 0.00263544 -1307.29 4.242E-05",
        " 1.5.3 1e 1e+ .5 5. - + +-1 -+1 --1 x 1e3x",
        " 00000000001.5 123456789012345678901234 0.000000000000000000001 1e400 -1e400",
        " 12345678 123456789 1234567.8 0.12345678 0.123456789 0.0000000001234",
        " 9007199254740993 9007199254740992.5 1e22 1e23 1.7976931348623157e308",
        " \"4.5\" 7\t8  9",
        " inf -inf nan infinity 1E-05 1e-45 3.4028235E+38",
        " 0 -0 +0 0.0 000 .0 0.",
        " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31",
    };
    unsigned seed = 7;
    for (int r = 0; r < 400; ++r) {
        std::string row;
        for (int c = 0; c < 1 + r % 17; ++c) {
            seed = seed * 1664525u + 1013904223u;
            double unit = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
            double value = unit * std::pow(10.0, static_cast<int>(seed % 23) - 11);
            char text[32];
            if (seed % 7 == 0) {
                // Clamped: a double past the int range does not convert.
                snprintf(text, sizeof text, " %d",
                         static_cast<int>(std::clamp(value * 1000, -2e9, 2e9)));
            } else {
                snprintf(text, sizeof text, " %G", static_cast<double>(static_cast<float>(value)));
            }
            row += text;
        }
        rows.push_back(row);
    }
    return rows;
}

void ExpectSame(std::optional<float> reference, int found, float value, const std::string& row,
                int column)
{
    if (!reference) {
        EXPECT_EQ(found, 0) << row << " column " << column;
        EXPECT_EQ(value, 0.0f);
        return;
    }
    EXPECT_EQ(found, 1) << row << " column " << column;
    if (std::isnan(*reference)) {
        EXPECT_TRUE(std::isnan(value)) << row << " column " << column;
    } else {
        EXPECT_EQ(value, *reference) << row << " column " << column;
    }
}

class FieldPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rows_ = SampleRows();
        TR_CreateTable(&built_);
        SetTableColumns(built_, 0);
        SetTableRows(built_, static_cast<int>(rows_.size()));
        std::string file =
            CrLfLines({"{", "{", "table rows " + std::to_string(rows_.size()) + " 0"});
        for (size_t r = 0; r < rows_.size(); ++r) {
            // The writer's own text, so both tables hold the same bytes.
            built_->rowTexts[r] = strdup(rows_[r].c_str());
            file += rows_[r] + "\r\n";
        }
        file += CrLfLines({"}", "}"});
        std::string path = dir_.Path("rows.tn3");
        WriteFile(path, file);
        loaded_ = TR_FindTable(LoadTRIFile(path.c_str())->next, "rows");
        ASSERT_NE(loaded_, nullptr);
        ASSERT_EQ(loaded_->rows, static_cast<int>(rows_.size()));
    }

    // Read alone, or through a cursor left wherever earlier reads put it.
    void CheckCell(TR_Table* table, int row, int column, TR_RowCursor* cursor = nullptr)
    {
        float value = -1.0f;
        int found = cursor != nullptr ? TR_GetFieldFloat(table, row, column, &value, *cursor)
                                      : TR_GetFieldFloat(table, row, column, &value);
        ExpectSame(Reference(rows_[row], column), found, value, rows_[row], column);
    }

    TempDir dir_;
    std::vector<std::string> rows_;
    TR_Table* built_ = nullptr;
    TR_Table* loaded_ = nullptr;
};

TEST_F(FieldPathTest, ColumnsInOrderMatchTheCLibrary)
{
    for (TR_Table* table : {loaded_, built_}) {
        TR_RowCursor cursor;
        for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
            for (int c = 0; c <= FieldCount(rows_[r]); ++c) {
                CheckCell(table, r, c);
                CheckCell(table, r, c, &cursor);
            }
        }
    }
}

TEST_F(FieldPathTest, AnyOrderOfAccessGivesTheSameFields)
{
    // One cursor shared by every read: it must never mislead a read of
    // another row, another table, or an earlier column.
    TR_RowCursor cursor;
    unsigned seed = 3;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        int r = static_cast<int>((seed >> 4) % rows_.size());
        int c = static_cast<int>((seed >> 20) % (FieldCount(rows_[r]) + 2));
        CheckCell(i % 3 == 0 ? built_ : loaded_, r, c, i % 2 == 0 ? &cursor : nullptr);
    }
}

TEST_F(FieldPathTest, FieldPointersAndIntegersAgreeBetweenPaths)
{
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        for (int c = FieldCount(rows_[r]); c >= 0; --c) {
            const char* fromLoaded = nullptr;
            const char* fromBuilt = nullptr;
            int a = TR_GetField(loaded_, r, c, &fromLoaded);
            int b = TR_GetField(built_, r, c, &fromBuilt);
            ASSERT_EQ(a, b) << rows_[r] << " column " << c;
            if (a == 0)
                continue;
            EXPECT_EQ(fromLoaded - loaded_->rowTexts[r], fromBuilt - built_->rowTexts[r]);
            int i = 0, j = 0;
            TR_GetFieldInt(loaded_, r, c, &i);
            TR_GetFieldInt(built_, r, c, &j);
            EXPECT_EQ(i, j);
            long wide = strtol(fromBuilt, nullptr, 10);
            if (wide == static_cast<int>(wide)) {
                EXPECT_EQ(i, wide) << fromBuilt;
            }
        }
    }
}

TEST_F(FieldPathTest, ViewsIntoLoadedRows)
{
    // A one-row table whose text starts inside a loaded row, one character
    // before a field, reads that field as its column 0.
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const char* field = nullptr;
        for (int c = 0; TR_GetField(loaded_, r, c, &field); ++c) {
            char* viewText = const_cast<char*>(field - 1);
            TR_Table view{
                nullptr, nullptr, 1, -1, nullptr, &viewText, nullptr, &loaded_->rowShared[r]};
            float fromView = -1.0f;
            float fromRow = -2.0f;
            TR_GetFieldFloat(&view, 0, 0, &fromView);
            TR_GetFieldFloat(loaded_, r, c, &fromRow);
            if (!std::isnan(fromRow)) {
                EXPECT_EQ(fromView, fromRow) << rows_[r] << " column " << c;
            }
        }
    }
}

TEST_F(FieldPathTest, OnlyDecimalFormsAreRead)
{
    TR_Table* table = nullptr;
    TR_CreateTable(&table);
    SetTableColumns(table, 1);
    SetTableRows(table, 1);
    TR_AddRowValue(table, 0, "0x1A");
    float value = -1.0f;
    EXPECT_EQ(TR_GetFieldFloat(table, 0, 0, &value), 1);
    EXPECT_EQ(value, 0.0f);
}

TEST_F(FieldPathTest, ExtendedLoadedRowsAreReadAnew)
{
    float value = 0.0f;
    ASSERT_EQ(TR_GetFieldFloat(loaded_, 0, 0, &value), 1);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(TR_GetFieldFloat(loaded_, 0, 1, &value), 0);
    TR_AddRowFloat(loaded_, 0, 2.5f);
    EXPECT_EQ(TR_GetFieldFloat(loaded_, 0, 1, &value), 1);
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(TR_GetFieldFloat(loaded_, 0, 0, &value), 1);
    EXPECT_EQ(value, 1.0f);
}

TEST_F(FieldPathTest, ThreadsReadAtOnce)
{
    std::vector<float> sums(4, 0.0f);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            TR_RowCursor cursor;
            for (int pass = 0; pass < 20; ++pass) {
                float sum = 0.0f;
                for (int r = t; r < static_cast<int>(rows_.size()); r += 2) {
                    for (int c = 0; c < 5; ++c) {
                        float value = 0.0f;
                        TR_GetFieldFloat(loaded_, r, (c * 3 + t) % 5, &value, cursor);
                        if (std::isfinite(value))
                            sum += value;
                    }
                }
                if (pass == 0)
                    sums[t] = sum;
                if (sum != sums[t])
                    sums[t] = NAN;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Threads 0 and 2 read the same rows in the same order, as do 1 and 3.
    EXPECT_FALSE(std::isnan(sums[0]));
    EXPECT_FALSE(std::isnan(sums[1]));
}

} // namespace
