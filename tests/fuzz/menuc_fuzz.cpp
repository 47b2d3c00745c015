// The menu script language: the input scanned and executed statement by
// statement into the menu table, up to its endfile statement. The .mnu
// writer is not run: its output path comes from the script itself.
#include <memory>
#include <new>
#include <string_view>

#include "diagnostics.h"
#include "fuzzharness.h"
#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The state is large (the whole menu table); main keeps it on the heap too.
    auto state = std::make_unique<ScriptState>();
    state->where.path = "fuzz.mtx";
    try {
        RunScript(*state, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const MenucFailure&) {
        // A numbered script error or a fatal error: the compiler's failure form.
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
