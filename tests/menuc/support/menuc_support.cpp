/*
 * Runs the menu compiler for the tests, either as the built program or in-process through
 * RunScript. Both in-process helpers start from a fresh ScriptState, so no macro, string or menu
 * carries over between calls.
 */
#include "menuc_support.h"

#include <gtest/gtest.h>

ToolRun RunMenuc(const std::vector<std::string>& args, const std::string& cwd)
{
    return RunTool("menuc", args, {.cwd = cwd});
}

std::string MenucPreamble(const std::string& path)
{
    return "MENUC Version 1.2\nLevel content toolchain menu compiler\nScanning \"" + path +
           "\"...\n";
}

namespace {

std::unique_ptr<ScriptState> NewState()
{
    auto state = std::make_unique<ScriptState>();
    // Error messages begin with this path, which the expected texts rely on.
    state->where.path = "test.mtx";
    return state;
}

} // namespace

std::unique_ptr<ScriptState> CompileScript(const std::string& text)
{
    auto state = NewState();
    try {
        RunScript(*state, text);
    } catch (const MenucFailure& failure) {
        // This marks the test as failed without leaving it, so the caller still gets a valid
        // pointer to a partly filled state.
        ADD_FAILURE() << "compile failed: " << failure.message;
    }
    return state;
}

MenucFailure CompileFailure(const std::string& text)
{
    auto state = NewState();
    try {
        RunScript(*state, text);
    } catch (const MenucFailure& failure) {
        return failure;
    }
    return MenucFailure{0, ""};
}

void PutMnuHeader(Bytes& bytes, std::int32_t size, std::int32_t menuCount, std::int32_t stringCount,
                  std::int32_t stringTable, std::int32_t stringData)
{
    // The header is 4 + 2 + 2 + 6 * 4 = 32 bytes, the same number that is written as a field
    // below.
    for (std::uint8_t b : {0x4D, 0x4E, 0x55, 0x1A})
        bytes.push_back(b);
    AppendUint16(bytes, 1);
    AppendUint16(bytes, 0);
    AppendInt32(bytes, size);
    AppendInt32(bytes, menuCount);
    AppendInt32(bytes, 32);
    AppendInt32(bytes, stringCount);
    AppendInt32(bytes, stringTable);
    AppendInt32(bytes, stringData);
}
