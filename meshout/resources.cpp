/*
 * Finds the text of an id by a linear search of a constant table. The module is only tested for
 * null and does not choose a table; the results point to string literals, so callers must not free
 * them.
 */
#include "resources.h"

namespace {

struct StringResource {
    int id;
    const char* text;
};

// English string table.
const StringResource STRING_TABLE[] = {
    {IDS_CATEGORY, "Scene Export"},
    {IDS_MESSAGE_TITLE, "TRI EXPORT"},
    {IDS_NO_DATA, "No data to export"},
    {IDS_CANT_CREATE, "Can't create output file"},
    {IDS_WRITE_ERROR, "Write error on file"},
    {IDS_TRI_CLASS_NAME, "Ostred -export"},
    {IDS_LIB_DESCRIPTION, "TRI File Export DLL"},
};

} // namespace

const char* LoadResourceString(HINSTANCE module, int id)
{
    if (!module)
        return nullptr;
    for (const StringResource& entry : STRING_TABLE)
        if (entry.id == id)
            return entry.text;
    return nullptr;
}
