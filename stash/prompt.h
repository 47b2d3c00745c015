// The yes/no questions stash asks before it goes on.
#pragma once

// Prints the question and reads one character of standard input: false for
// n or N, true for any other answer, end of input included.
bool AskToContinue(const char* question);
