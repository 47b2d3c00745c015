// The user guide shipped as docs/menuc.txt against the compiler: its error
// list gives each error's own text, and its example script compiles.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "diagnostics.h"
#include "menuc_support.h"

namespace {

std::string Guide()
{
    return ReadFile(std::string(PROJECT_ROOT_DIR) + "/docs/menuc.txt");
}

// The lines of the guide from the line starting with `from` up to the
// line starting with `to`, both left out.
std::string Section(const std::string& from, const std::string& to)
{
    std::istringstream in(Guide());
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind(from, 0) == 0)
            inside = true;
        else if (inside && line.rfind(to, 0) == 0)
            break;
        else if (inside)
            text += line + "\n";
    }
    return text;
}

TEST(MenucGuide, ErrorListGivesEveryErrorsText)
{
    std::string errors = Section("6. ERRORS", "7. AN EXAMPLE");
    const std::regex entry("^ {4}( ?[0-9]+)  (.+)$");
    int listed = 0;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, entry))
            continue;
        int n = std::stoi(match[1]);
        EXPECT_EQ(n, listed + 1) << line;
        EXPECT_EQ(match[2].str(), ScriptErrorText(n)) << line;
        listed = n;
    }
    EXPECT_EQ(listed, SCRIPT_ERROR_COUNT - 1);
}

TEST(MenucGuide, ExampleScriptCompiles)
{
    std::string example = Section("7. AN EXAMPLE", "examples/menus");
    std::string script;
    std::istringstream in(example);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("    ", 0) == 0)
            script += line.substr(4) + "\n";
    ASSERT_NE(script.find("endfile \"game.mnu\";"), std::string::npos) << script;
    TempDir dir;
    WriteFile(dir.Path("guide.mtx"), script);
    ToolRun run = RunMenuc({"guide.mtx"}, dir.Root());
    EXPECT_EQ(run.status, 0) << run.output;
    Bytes mnu = ReadBytes(dir.Path("game.mnu"));
    // Two menus, the first with two choices and the second with one.
    ASSERT_GE(mnu.size(), size_t(32));
    EXPECT_EQ(ReadInt32(mnu, 12), 2);
    EXPECT_EQ(ReadInt32(mnu, 32 + 4), 2);
    EXPECT_EQ(ReadInt32(mnu, 32 + 24 + 2 * 36 + 4), 1);
}

} // namespace
