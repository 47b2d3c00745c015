// The two symbol stores of a compile: the macro table (named integer
// constants) and the string pool (distinct strings referred to by index).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Value of a macro from its name until the end of its defining statement.
constexpr int MACRO_UNSET_VALUE = -1;

// Lets the tables be searched with a string_view without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text);
    }
};
using TextIndex = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;

struct Macro {
    std::string name;
    int value = MACRO_UNSET_VALUE;
};

// Macros in order of definition; names are unique and compared exactly.
struct MacroTable {
    std::vector<Macro> macros;
    TextIndex indexByName;
};

// Distinct strings in order of first use.
struct StringPool {
    std::vector<std::string> strings;
    TextIndex indexByText;
};

// Index of the macro named name, or -1.
int FindMacro(const MacroTable& table, std::string_view name);

// Adds a macro with MACRO_UNSET_VALUE and returns its index; the name must
// not be in the table.
int AddMacro(MacroTable& table, std::string_view name);

// Index of the string equal to text, appending text first if there is none
// (indices count from 0).
int AddString(StringPool& pool, std::string_view text);
