/*
 * Carries out a menu script one token at a time. RunScript passes each token to HandleToken, where
 * a keyword or a new macro name opens a statement, numbers, strings and known macros fill the
 * value slots, and ';' executes it. All steps share one ScriptState, whose current menu and choice
 * decide where a field is stored. Code that follows a ReportError or FatalError call relies on
 * that call not returning.
 */
#include "script.h"

#include <climits>

namespace {

enum class ValueType { Number, String };

// What each keyword's statement takes, in Keyword order.
const ValueType kKeywordValueType[KEYWORD_COUNT] = {
    ValueType::String, // include
    ValueType::Number, // nummenus
    ValueType::Number, // menu
    ValueType::Number, // menutitle
    ValueType::Number, // numchoices
    ValueType::Number, // curchoice
    ValueType::String, // initaction
    ValueType::Number, // menuflag
    ValueType::Number, // renderfunc
    ValueType::Number, // choice
    ValueType::Number, // choicetitle
    ValueType::Number, // type
    ValueType::Number, // choiceflag
    ValueType::Number, // rangevalue
    ValueType::Number, // rangemin
    ValueType::Number, // rangemax
    ValueType::String, // curtext
    ValueType::String, // action
    ValueType::Number, // submenu
    ValueType::String, // endfile
};

constexpr const char* kInvalidMacroAddress = "Attempt to write to invalid macro address";

// A macro definition takes a number.
ValueType PendingValueType(int pending)
{
    // PENDING_MACRO_DEFINITION equals KEYWORD_COUNT, one past the end of the table, so it must be
    // caught before the lookup. PENDING_NONE would index -1; ReadValue rules it out first.
    return pending == PENDING_MACRO_DEFINITION ? ValueType::Number : kKeywordValueType[pending];
}

Menu& CurrentMenu(ScriptState& state)
{
    return state.menuTable.menus[state.currentMenu];
}

// Only a choice statement changes currentChoice. Selecting another menu keeps it, so the same
// choice number then applies there.
Choice& CurrentChoice(ScriptState& state)
{
    return CurrentMenu(state).choices[state.currentChoice];
}

// Sums in 64 bits and clamps: 99999999999 gives 2147483647 and -2147483649 gives -2147483648.
// Testing after each digit also keeps a very long number from overflowing the 64-bit sum.
std::int32_t DecimalValue(std::string_view digits)
{
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative)
        digits.remove_prefix(1);
    // Out-of-range numbers stop at the nearest 32-bit limit.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (char c : digits) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude >= limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// Keeps the low 32 bits, since higher digits are shifted out: 123456789 gives 0x23456789, and
// FFFFFFFF gives -1.
std::int32_t HexValue(std::string_view digits)
{
    std::uint32_t value = 0;
    for (char c : digits)
        value = (value << 4) + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    return static_cast<std::int32_t>(value);
}

void BeginCommand(ScriptState& state, const Token& token)
{
    if (state.pending != PENDING_NONE)
        ReportError(state.where, ERR_INVALID_PARAMETER);
    state.pending = token.keyword;
}

void BeginMacroDefinition(ScriptState& state, std::string_view name)
{
    if (FindMacro(state.macros, name) >= 0)
        ReportError(state.where, ERR_MACRO_DEFINED);
    // The macro enters the table at once with MACRO_UNSET_VALUE and gets its number only at the
    // ';'. A definition that uses its own name, as in A A;, therefore reads -1.
    state.definedMacro = AddMacro(state.macros, name);
    state.macroName = std::string(name.substr(0, MACRO_NAME_KEPT));
    state.pending = PENDING_MACRO_DEFINITION;
}

void UseMacro(ScriptState& state, std::string_view name)
{
    int index = FindMacro(state.macros, name);
    if (index < 0)
        ReportErrorWithText(state.where, ERR_UNRECOGNIZED_SYMBOL, name);
    state.value = state.macros.macros[index].value;
}

void ReadValue(ScriptState& state, const Token& token, ValueType type)
{
    // This test must precede the type lookup, which has no entry for PENDING_NONE. A statement may
    // hold several values and the last one wins: type 1 2; stores 2.
    if (state.pending == PENDING_NONE)
        ReportErrorWithText(state.where, ERR_UNRECOGNIZED_SYMBOL, token.text);
    if (PendingValueType(state.pending) != type)
        ReportError(state.where, ERR_PARAMETER_TYPE);
    if (type == ValueType::Number)
        state.value = NumberValue(token);
    else
        state.stringBuffer = StringBufferText(token.text);
}

// The kept name must lead back to the macro this statement defines: a cut
// name can also match an older macro, whose value must not change.
void EndMacroDefinition(ScriptState& state)
{
    int index = FindMacro(state.macros, state.macroName);
    // A 130-character name is stored whole but looked up by its first 127 characters. That finds
    // nothing or another macro, and either case is fatal.
    if (index < 0 || index != state.definedMacro)
        FatalError(kInvalidMacroAddress);
    state.macros.macros[index].value = state.value;
}

void ExecuteMenuCommand(ScriptState& state, int keyword)
{
    const std::int32_t v = state.value;
    MenuTable& table = state.menuTable;
    Menu& menu = CurrentMenu(state);
    switch (keyword) {
    case KW_INCLUDE: ReportError(state.where, ERR_RESERVED_COMMAND);
    case KW_NUMMENUS:
        if (v > MAX_MENUS)
            ReportError(state.where, ERR_MENU_COUNT);
        table.menuCount = v;
        break;
    case KW_MENU:
        if (v < 0 || v >= table.menuCount)
            ReportError(state.where, ERR_MENU_VALUE);
        state.currentMenu = v;
        break;
    case KW_MENUTITLE: menu.menutitle = v; break;
    case KW_NUMCHOICES:
        if (v > MAX_CHOICES)
            ReportError(state.where, ERR_CHOICE_COUNT);
        menu.numchoices = v;
        break;
    case KW_CURCHOICE:
        if (v >= menu.numchoices)
            ReportError(state.where, ERR_CHOICE_VALUE);
        menu.curchoice = v;
        break;
    case KW_INITACTION: menu.initaction = AddString(state.strings, state.stringBuffer); break;
    // Flags add up over statements: menuflag 1; and menuflag 4; together set 5 on top of the bits
    // already there.
    case KW_MENUFLAG: menu.menuflag |= v; break;
    case KW_RENDERFUNC: menu.renderfunc = v; break;
    case KW_CHOICE:
        if (v < 0 || v >= menu.numchoices)
            ReportError(state.where, ERR_CHOICE_VALUE);
        state.currentChoice = v;
        break;
    case KW_ENDFILE: state.finished = true; break;
    }
}

void ExecuteChoiceCommand(ScriptState& state, int keyword)
{
    const std::int32_t v = state.value;
    Choice& choice = CurrentChoice(state);
    switch (keyword) {
    case KW_CHOICETITLE: choice.choicetitle = v; break;
    case KW_TYPE: choice.type = v; break;
    case KW_CHOICEFLAG: choice.choiceflag |= v; break;
    case KW_RANGEVALUE: choice.rangevalue = v; break;
    case KW_RANGEMIN: choice.rangemin = v; break;
    case KW_RANGEMAX: choice.rangemax = v; break;
    case KW_CURTEXT: choice.curtext = AddString(state.strings, state.stringBuffer); break;
    case KW_ACTION: choice.action = AddString(state.strings, state.stringBuffer); break;
    case KW_SUBMENU:
        // Only the menu count is checked, so a choice may point to a menu that the script
        // describes later.
        if (v >= state.menuTable.menuCount)
            ReportError(state.where, ERR_MENU_VALUE);
        choice.submenu = v;
        break;
    }
}

// The range test depends on the Keyword order: the fields of a choice must stay together from
// KW_CHOICETITLE to KW_SUBMENU. A statement without a value takes the one read last, so type 3;
// choiceflag; ORs 3 into the flags.
void ExecuteStatement(ScriptState& state)
{
    const int pending = state.pending;
    if (pending == PENDING_NONE)
        ReportError(state.where, ERR_STATEMENT_SYNTAX);
    if (pending == PENDING_MACRO_DEFINITION)
        EndMacroDefinition(state);
    else if (pending >= KW_CHOICETITLE && pending <= KW_SUBMENU)
        ExecuteChoiceCommand(state, pending);
    else
        ExecuteMenuCommand(state, pending);
    state.pending = PENDING_NONE;
}

} // namespace

std::string StringBufferText(std::string_view token)
{
    // Skips the opening quote and takes up to 1023 bytes; the next line drops the last of them,
    // which is the closing quote unless the token was cut. A 5-character token "abc" gives abc, a
    // 2000-character one keeps 1022. The token must have both quotes.
    std::string_view text = token.substr(1, STRING_BUFFER_SIZE - 1);
    text.remove_suffix(1);
    // The buffer is a zero-ended string: nothing after a zero byte survives.
    text = text.substr(0, text.find('\0'));
    std::string buffer(text);
    // The scanner ends a string at the next double quote, so a backquote is the way to get one
    // inside.
    for (char& c : buffer)
        if (c == '`')
            c = '"';
    return buffer;
}

std::int32_t NumberValue(const Token& token)
{
    switch (token.kind) {
    case TokenKind::DecimalNumber: return DecimalValue(token.text);
    case TokenKind::HexNumber: return HexValue(token.text.substr(1));
    // The byte is taken as signed: 0xE9 gives -23.
    case TokenKind::Character: return static_cast<std::int8_t>(token.text[1]);
    default: return 0;
    }
}

void HandleToken(ScriptState& state, const Token& token)
{
    switch (token.kind) {
    case TokenKind::Newline:
    case TokenKind::Comment: ++state.where.line; break;
    case TokenKind::EndOfStatement: ExecuteStatement(state); break;
    case TokenKind::Keyword: BeginCommand(state, token); break;
    case TokenKind::MacroName:
        if (state.pending == PENDING_NONE)
            BeginMacroDefinition(state, token.text);
        else
            UseMacro(state, token.text);
        break;
    case TokenKind::DecimalNumber:
    case TokenKind::HexNumber:
    case TokenKind::Character: ReadValue(state, token, ValueType::Number); break;
    case TokenKind::String: ReadValue(state, token, ValueType::String); break;
    case TokenKind::Blanks:
    case TokenKind::Other:
    case TokenKind::EndOfScript: break;
    }
}

void RunScript(ScriptState& state, std::string_view text)
{
    Scanner scanner{text};
    while (!state.finished) {
        Token token = ScanToken(scanner);
        // HandleToken ignores EndOfScript, so without this test a script lacking endfile would
        // loop here forever.
        if (token.kind == TokenKind::EndOfScript)
            ReportError(state.where, ERR_END_OF_FILE);
        HandleToken(state, token);
    }
}
