// The statement machine of the menu script: takes the scanner's tokens one
// at a time, keeps the pending command with the value and string read last,
// and executes the command into the menu table when its ';' arrives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "menus.h"
#include "scanner.h"
#include "symbols.h"

// The string buffer holds at most this many bytes with its closing zero.
constexpr int STRING_BUFFER_SIZE = 1024;
// Characters of a macro name that are kept to assign its value.
constexpr int MACRO_NAME_KEPT = 127;

// Pending command values besides the Keyword numbers.
constexpr int PENDING_NONE = -1;
constexpr int PENDING_MACRO_DEFINITION = KEYWORD_COUNT;

// The whole state of one compile.
struct ScriptState {
    SourceLocation where;
    MenuTable menuTable;
    StringPool strings;
    MacroTable macros;
    int pending = PENDING_NONE; // a Keyword, PENDING_MACRO_DEFINITION or PENDING_NONE
    std::int32_t value = 0;     // the number read last; kept between statements
    std::string stringBuffer;   // the string read last; kept between statements
    std::string macroName;      // kept name of the macro being defined
    int definedMacro = -1;      // index of the macro being defined
    int currentMenu = 0;
    int currentChoice = 0;
    bool finished = false; // set by endfile: the script is compiled
};

// Scans and executes text until its endfile statement, which leaves
// state.finished set and the output path in state.stringBuffer. The end of
// the text before that is error 11.
void RunScript(ScriptState& state, std::string_view text);

// Applies one token to the statement machine.
void HandleToken(ScriptState& state, const Token& token);

// The string buffer that a string token gives: the text between the quotes,
// at most STRING_BUFFER_SIZE - 2 characters, backquotes read as double quotes.
std::string StringBufferText(std::string_view token);

// The value of a DecimalNumber, HexNumber or Character token.
std::int32_t NumberValue(const Token& token);
