#include "cmdline.h"

#include "pack.h"
#include "packfile.h"

#include <cstdio>

namespace {

// PrintHelp can stop after any line, so the lines shown for an empty command line have to stay at
// the top.
const char* const HELP_TEXT[HELP_ALL_LINES] = {
    "Syntax: STASH (gamepath) (function) [options]\n",
    "Creates/Extracts game packs from the game path specified.\n",
    "STASH Game Pack Utility  Version 2.2\n",
    "Use -? or -h for options list\n",
    "\n",
    "Functions (must have one and only one):\n",
    "  -a\tArchive (Create pack from gamepath)\n",
    "  -x\tExtract (Explode pack to gamepath) NOT CURRENTLY SUPPORTED\n",
    "  -l\tList pack contents (gamepath is pack name)\n",
    "Options:\n",
    "  -n\t\tNO compression for SFD and TEX files.\n",
    "  -v\t\tDisplay & verify final pack size before packing.\n",
    "  -t Title\tSet pack file title.  MUST be last option.\n",
    "  -o Mask\tOnly compress files matching mask.  Def: *.*\n",
    "  -q\t\tOperate Quietly.\n",
    "Example:\n",
    "  stash c:\\thornwal\\twal -a -t Thornwalde Pack\n",
};

} // namespace

int FindOption(const std::vector<std::string>& args, char letter)
{
    // Starting at 1 skips the program name and leaves 0 free to mean "not found".
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& arg = args[i];
        // The match is exact and case-sensitive: "-a" and "/a" count, "-A" and "-all" do not.
        if (arg.size() == 2 && (arg[0] == '-' || arg[0] == '/') && arg[1] == letter)
            return static_cast<int>(i);
    }
    return 0;
}

void PrintHelp(int lines)
{
    for (int i = 0; i < lines && i < HELP_ALL_LINES; i++)
        std::fputs(HELP_TEXT[i], stdout);
}

std::string TitleFromArguments(const std::vector<std::string>& args)
{
    const int option = FindOption(args, 't');
    if (option == 0)
        return DEFAULT_TITLE;
    std::string title;
    // Later options become part of the title too: "-t My Pack -q" gives "My Pack -q". With nothing
    // after -t the title is empty, not the default.
    for (size_t i = option + 1; i < args.size(); i++) {
        if (i > static_cast<size_t>(option) + 1)
            title += ' ';
        title += args[i];
    }
    return title;
}

std::string MaskFromArguments(const std::vector<std::string>& args)
{
    const int option = FindOption(args, 'o');
    if (option == 0 || static_cast<size_t>(option) + 1 >= args.size())
        return ALL_FILES_MASK;
    return args[option + 1];
}
