/*
 * Redirects output and lowers resource limits of the running process. CaptureStdout and the
 * FileSizeLimit destructor put the earlier state back, while StdoutToStderr and LimitMemory leave
 * their change in place, which suits a death test's child.
 */
#include "capture.h"

#include <unistd.h>

#include <cstdio>

namespace testcommon {

std::string CaptureStdout(const std::function<void()>& body)
{
    fflush(stdout);
    FILE* sink = tmpfile();
    int saved = dup(fileno(stdout));
    dup2(fileno(sink), fileno(stdout));
    body();
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string text;
    // The sink shares one file offset with the duplicated descriptor, so after body's writes it
    // stands at the end.
    rewind(sink);
    char block[4096];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof block, sink)) > 0)
        text.append(block, got);
    fclose(sink);
    return text;
}

void StdoutToStderr()
{
    // Output the parent left in the buffer goes to the real stdout first,
    // so the child's capture holds only what the statement prints.
    fflush(stdout);
    dup2(fileno(stderr), fileno(stdout));
}

std::string ExactText(const std::string& text)
{
    std::string pattern = "^";
    for (char c : text) {
        // Special characters get a backslash, so "a.b" becomes "^a\.b$".
        if (std::string("\\.[]{}()*+?^$|").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

void LimitMemory(size_t bytes)
{
    struct rlimit limit {};
    limit.rlim_cur = bytes;
    limit.rlim_max = bytes;
    setrlimit(RLIMIT_AS, &limit);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Lowering just the soft limit lets the destructor raise it again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
}

} // namespace testcommon
