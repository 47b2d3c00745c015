// What make install puts under its prefix: the programs, the plug-in and
// the user documents, the programs runnable from there.
#include <gtest/gtest.h>

#include <string>

#include "testcommon.h"

namespace {

// Installs from the existing build tree into a temporary folder, then compares each file there
// with the file it came from, so a stale or altered copy fails as well as a missing one.
TEST(InstallLayout, ProgramsPluginAndDocumentsLandUnderThePrefix)
{
    TempDir prefix;
    ToolRun install =
        RunProgram(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix.Root()});
    // Stops here when the install fails, since the comparisons below need its files; the
    // installer's own output is shown as the reason.
    ASSERT_EQ(install.status, 0) << install.output;
    const struct {
        std::string built; // as the build names it
        std::string installed;
    } programs[] = {
        {"lixbake", "bin/lixbake"},
        {"mapcook", "bin/mapcook"},
        {"menuc", "bin/menuc"},
        {"stash", "bin/stash"},
        {"bspbuild", "bin/bspbuild"},
        {"levelgen", "bin/levelgen"},
        {"meshout.dle", "lib/toolchain/meshout.dle"},
        {"meshout", "bin/meshout"},
    };
    for (const auto& p : programs) {
        // A program the build did not make is passed over, so a partial build can still pass.
        if (!ToolBuilt(p.built))
            continue;
        EXPECT_EQ(ReadBytes(prefix.Path(p.installed)), ReadBytes(ToolPath(p.built))) << p.installed;
    }
    const struct {
        std::string source; // in the source tree
        std::string installed;
    } documents[] = {
        {"docs/menuc.txt", "share/doc/toolchain/menuc.txt"},
        {"README.md", "share/doc/toolchain/README.md"},
    };
    for (const auto& d : documents)
        EXPECT_EQ(ReadFile(prefix.Path(d.installed)),
                  ReadFile(std::string(PROJECT_ROOT_DIR) + "/" + d.source))
            << d.installed;
    // Starting menuc from the prefix tests that the installed copy runs; its whole output must
    // match, not just a part.
    if (ToolBuilt("menuc")) {
        ToolRun version = RunProgram(prefix.Path("bin/menuc"), {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(
            version.output, std::string("menuc ") + TOOLCHAIN_VERSION + " (MENUC Version 1.2)\n");
    }
}

} // namespace
