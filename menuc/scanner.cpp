#include "scanner.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kKeywordNames[KEYWORD_COUNT] = {
    "include",  "nummenus",   "menu",    "menutitle",   "numchoices", "curchoice",  "initaction",
    "menuflag", "renderfunc", "choice",  "choicetitle", "type",       "choiceflag", "rangevalue",
    "rangemin", "rangemax",   "curtext", "action",      "submenu",    "endfile",
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsUpperHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F');
}
bool IsMacroStart(char c)
{
    return (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsMacroPart(char c)
{
    return IsMacroStart(c) || (c >= 'a' && c <= 'z') || IsDigit(c);
}

// Length of the run of characters from pos that satisfy pred.
template <typename Pred>
std::size_t RunLength(std::string_view text, std::size_t pos, Pred pred)
{
    std::size_t end = pos;
    while (end < text.size() && pred(text[end]))
        ++end;
    return end - pos;
}

// The longest keyword that starts at pos: its length, and k set; 0 if none.
std::size_t MatchKeyword(std::string_view text, std::size_t pos, int& k)
{
    std::size_t best = 0;
    std::string_view rest = text.substr(pos);
    for (int i = 0; i < KEYWORD_COUNT; ++i) {
        if (kKeywordNames[i][0] != rest[0])
            continue;
        std::size_t len = std::strlen(kKeywordNames[i]);
        if (len > best && rest.substr(0, len) == kKeywordNames[i]) {
            best = len;
            k = i;
        }
    }
    return best;
}

// Length of the longest match of the kind that begins with text[pos], with
// kind set; 0 when only the one-character Other rule matches. Every kind but
// Other has its own set of first characters, so the only contest is with
// Other, which a real match of one character ties and wins by rule order.
std::size_t MatchAt(std::string_view text, std::size_t pos, TokenKind& kind, int& keyword)
{
    const char c = text[pos];
    const std::size_t left = text.size() - pos;
    const char next = left > 1 ? text[pos + 1] : '\0';
    if (IsBlank(c)) {
        kind = TokenKind::Blanks;
        return RunLength(text, pos, IsBlank);
    }
    if (c == '\n') {
        kind = TokenKind::Newline;
        return 1;
    }
    if (c == ';') {
        kind = TokenKind::EndOfStatement;
        return 1;
    }
    if (c >= 'a' && c <= 'z') {
        kind = TokenKind::Keyword;
        return MatchKeyword(text, pos, keyword);
    }
    if (IsMacroStart(c)) {
        kind = TokenKind::MacroName;
        return RunLength(text, pos, IsMacroPart);
    }
    if (IsDigit(c) || (c == '-' && left > 1 && IsDigit(next))) {
        kind = TokenKind::DecimalNumber;
        return 1 + RunLength(text, pos + 1, IsDigit);
    }
    if (c == '$' && left > 1 && IsUpperHexDigit(next)) {
        kind = TokenKind::HexNumber;
        return 1 + RunLength(text, pos + 1, IsUpperHexDigit);
    }
    if (c == '#' && left > 1 && !IsBlank(next) && next != '\n') {
        kind = TokenKind::Character;
        return 2;
    }
    if (c == '"') {
        std::size_t close = text.find('"', pos + 1);
        kind = TokenKind::String;
        return close == std::string_view::npos ? 0 : close + 1 - pos;
    }
    if (c == '!' && (pos == 0 || text[pos - 1] == '\n')) {
        // Without a line break to end it this is no comment.
        std::size_t end = text.find('\n', pos);
        kind = TokenKind::Comment;
        return end == std::string_view::npos ? 0 : end + 1 - pos;
    }
    return 0;
}

} // namespace

const char* KeywordName(int k)
{
    return k >= 0 && k < KEYWORD_COUNT ? kKeywordNames[k] : "";
}

Token ScanToken(Scanner& scanner)
{
    Token token;
    if (scanner.pos >= scanner.text.size())
        return token;
    std::size_t len = MatchAt(scanner.text, scanner.pos, token.kind, token.keyword);
    if (len == 0) {
        token.kind = TokenKind::Other;
        token.keyword = -1;
        len = 1;
    }
    token.text = scanner.text.substr(scanner.pos, len);
    scanner.pos += len;
    return token;
}

bool LoadScriptText(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text.clear();
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    // A path that opens but cannot be read (a directory) is no script either.
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed)
        return false;
    // Text-mode reading: a CR directly before a line break is dropped.
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
    return true;
}
