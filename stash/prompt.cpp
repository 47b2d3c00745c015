/*
 * Flushes the question before getchar blocks, then judges one character.
 */
#include "prompt.h"

#include <cstdio>

bool AskToContinue(const char* question)
{
    std::fputs(question, stdout);
    std::fflush(stdout);
    int answer = std::getchar();
    return answer != 'n' && answer != 'N';
}
