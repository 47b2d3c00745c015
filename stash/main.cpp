// stash: packs a game directory tree into one OPK pack, lists a pack or
// unpacks it, as chosen on the command line.
#include "cmdline.h"
#include "extract.h"
#include "pack.h"
#include "packerror.h"
#include "packfile.h"
#include "paths.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Resolves the game path and runs the one function the command line asks for.
void RunStash(PackFile& pack, const std::vector<std::string>& args)
{
    const std::string gamePath = FullPath(args[1]);
    if (gamePath.empty())
        PackError("Invalid path\n");
    std::printf("Full path is: %s\n", gamePath.c_str());
    const std::string packName = PackNameOf(gamePath);
    if (packName.empty())
        PackError("Unable to determine pack name.");

    pack = MakePackFile(TitleFromArguments(args), FindOption(args, 'n') == 0,
                        FindOption(args, 'v') != 0, FindOption(args, 'q') != 0);
    if (FindOption(args, 'x')) {
        ExtractPack(pack, gamePath, packName);
    } else if (FindOption(args, 'l')) {
        ListPack(pack, gamePath);
    } else {
        if (FindOption(args, 'a') == 0)
            std::printf("Unknown function.  Assumimng Add.\n");
        CreatePack(pack, gamePath, packName, MaskFromArguments(args));
    }
    std::printf("No errors.\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    if (FindOption(args, '?') || FindOption(args, 'h')) {
        PrintHelp(HELP_ALL_LINES);
        return 1;
    }
    if (args.size() < 2) {
        PrintHelp(HELP_SHORT_LINES);
        return 1;
    }
    PackFile pack = MakePackFile(DEFAULT_TITLE, true, false, false);
    try {
        RunStash(pack, args);
    } catch (const PackFailure& failure) {
        std::fputs(failure.text.c_str(), stdout);
        ClosePackFile(pack);
        return 1;
    }
    ClosePackFile(pack);
    return 0;
}
