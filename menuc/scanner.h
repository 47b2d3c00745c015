// The menu script scanner: splits the script text into tokens by the
// longest-match rule (between matches of equal length the earlier kind in
// TokenKind wins), and loads a script file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Token kinds in rule order.
enum class TokenKind {
    Blanks,         // blanks and tabs
    Newline,        // one line break
    EndOfStatement, // ';'
    Keyword,        // one of the lower-case keywords
    MacroName,      // [A-Z_][A-Za-z0-9_]*
    DecimalNumber,  // -?[0-9]+
    HexNumber,      // '$'[0-9A-F]+
    Character,      // '#' and one character other than blank, tab, line break
    String,         // '"', anything but '"' (line breaks too), '"'
    Comment,        // at line start: '!' up to and including the line break
    Other,          // any other single character but a line break
    EndOfScript,    // no text left
};

// The keywords in the order of the command table.
enum Keyword {
    KW_INCLUDE,
    KW_NUMMENUS,
    KW_MENU,
    KW_MENUTITLE,
    KW_NUMCHOICES,
    KW_CURCHOICE,
    KW_INITACTION,
    KW_MENUFLAG,
    KW_RENDERFUNC,
    KW_CHOICE,
    KW_CHOICETITLE,
    KW_TYPE,
    KW_CHOICEFLAG,
    KW_RANGEVALUE,
    KW_RANGEMIN,
    KW_RANGEMAX,
    KW_CURTEXT,
    KW_ACTION,
    KW_SUBMENU,
    KW_ENDFILE,
    KEYWORD_COUNT,
};

struct Token {
    TokenKind kind = TokenKind::EndOfScript;
    std::string_view text; // the matched characters, a view into the script
    int keyword = -1;      // a Keyword for TokenKind::Keyword, else -1
};

// Position of a scan over one script text; the text must outlive it.
struct Scanner {
    std::string_view text;
    std::size_t pos = 0;
};

// The spelling of keyword k.
const char* KeywordName(int k);

// The next token at the scanner's position, which it then passes.
// TokenKind::EndOfScript once the text is used up.
Token ScanToken(Scanner& scanner);

// Reads the script at path into text, with each CR LF read as one line
// break, as a text-mode read does. False when the file cannot be opened.
bool LoadScriptText(const std::string& path, std::string& text);
