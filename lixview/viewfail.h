// lixview's one failure form: "lixview: " and the message on one line of
// standard output, then exit status 1 (the table library's own faults keep
// their own lines and status).
#pragma once

[[noreturn]] void ViewFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
