// Test support: temporary directories, files and runs of the built tools.
#pragma once

#include <string>

struct ToolRun {
    int status = -1;        // exit status
    std::string output;     // standard output
};

// A fresh directory under /tmp.
std::string MakeTempDir();
// Runs the built program name with args (already quoted as needed) in dir.
ToolRun RunTool(const std::string& name, const std::string& args, const std::string& dir);
std::string ReadFileBytes(const std::string& path);
// Writes text with every "\n" turned into CR LF, the table file line end.
void WriteTableText(const std::string& path, const std::string& text);
