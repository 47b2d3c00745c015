/*
 * Finds a key in user-property text by scanning it line by line; the first matching line wins.
 */
#include <cctype>
#include <strings.h>

#include "memscene.h"

namespace {

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    // The cast matters: isspace is undefined for negative char values.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

bool FindUserProperty(const std::string& text, const char* key, std::string* value)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t equals = line.find('=');
        // Without '=' the whole line is the key. With several, the first one splits: "a = b=c"
        // yields "b=c".
        std::string lineKey = Trimmed(line.substr(0, equals));
        if (!lineKey.empty() && strcasecmp(lineKey.c_str(), key) == 0) {
            if (value)
                *value =
                    equals == std::string::npos ? std::string() : Trimmed(line.substr(equals + 1));
            return true;
        }
        // After the last line this passes text.size() and ends the loop.
        start = end + 1;
    }
    return false;
}
