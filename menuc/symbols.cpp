/*
 * Each store pairs a vector, whose positions are the indices handed out, with a hash map from text
 * to position. Entries are only appended here, so an index keeps its meaning.
 */
#include "symbols.h"

// Running out of memory here throws std::bad_alloc, which the program
// reports as its fatal out-of-memory error.

int FindMacro(const MacroTable& table, std::string_view name)
{
    auto found = table.indexByName.find(name);
    return found == table.indexByName.end() ? -1 : found->second;
}

int AddMacro(MacroTable& table, std::string_view name)
{
    int index = static_cast<int>(table.macros.size());
    table.macros.push_back(Macro{std::string(name), MACRO_UNSET_VALUE});
    // The map holds its own copy of the name, so growth of the vector cannot disturb the keys.
    table.indexByName.emplace(table.macros.back().name, index);
    return index;
}

int AddString(StringPool& pool, std::string_view text)
{
    auto found = pool.indexByText.find(text);
    if (found != pool.indexByText.end())
        return found->second;
    int index = static_cast<int>(pool.strings.size());
    pool.strings.emplace_back(text);
    pool.indexByText.emplace(pool.strings.back(), index);
    return index;
}
