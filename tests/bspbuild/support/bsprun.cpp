/*
 * Runs bspbuild inside a test's own directory and picks lines out of what it prints.
 */
#include "bsprun.h"

std::string FirstLineAfterBanner(const std::string& output)
{
    size_t start = output.find('\n');
    if (start == std::string::npos)
        return "";
    start++;
    // The "Reading " line is optional, so it is skipped just when present.
    if (output.compare(start, 8, "Reading ") == 0)
        start = output.find('\n', start) + 1;
    return output.substr(start, output.find('\n', start) - start);
}

ToolRun CompileIn(const TempDir& dir, const std::string& file, const std::string& text,
                  const std::vector<std::string>& args, const RunSetup& setup)
{
    WriteFile(dir.Path(file), CrLfText(text));
    // The caller's setup is copied; its cwd is replaced so that args can name the file without a
    // path.
    RunSetup here = setup;
    here.cwd = dir.Root();
    return RunTool("bspbuild", args, here);
}

std::string BspBanner()
{
    return std::string("bspbuild version ") + TOOLCHAIN_VERSION + "\n";
}
