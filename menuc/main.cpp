// menuc: compiles one menu script into the .mnu file its endfile statement
// names.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "diagnostics.h"
#include "mnu.h"
#include "script.h"

namespace {

constexpr const char* kUsage = "\nMENUC (infile.mtx)\n"
                               "Generates a binary .mnu file from the menu script file given.\n"
                               "See menuc.txt for details.\n"
                               "MENUC Version 1.2 - Level content toolchain\n";
constexpr const char* kBanner = "MENUC Version 1.2\n"
                                "Level content toolchain menu compiler\n";

// Runs the whole compile; returns only on success, with the output path.
std::string Compile(ScriptState& state)
{
    std::string text;
    if (!LoadScriptText(state.where.path, text))
        ToolFailure("Unable to open source file '" + state.where.path + "'\n");
    std::printf("Scanning \"%s\"...\n", state.where.path.c_str());
    RunScript(state, text);
    WriteMnuFile(state.menuTable, state.strings, state.stringBuffer);
    return state.stringBuffer;
}

int PrintFailure(const MenucFailure& failure)
{
    std::fputs(failure.message.c_str(), stdout);
    return failure.exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs(kUsage, stdout);
        return EXIT_FAILURE_CODE;
    }
    // A script named like these options is still compiled as ./--help.
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("menuc %s (MENUC Version 1.2)\n", TOOLCHAIN_VERSION);
        return 0;
    }
    std::fputs(kBanner, stdout);
    // The state is large (the whole menu table); it lives on the heap.
    try {
        auto state = std::make_unique<ScriptState>();
        state->where.path = argv[1];
        std::string output = Compile(*state);
        std::printf("No errors, Building \"%s\".\n", output.c_str());
        return 0;
    } catch (const MenucFailure& failure) {
        return PrintFailure(failure);
    } catch (const std::bad_alloc&) {
        return PrintFailure(FatalFailure(OUT_OF_MEMORY_TEXT));
    }
}
