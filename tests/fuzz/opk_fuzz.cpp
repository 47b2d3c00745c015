// stash's pack reader: the input opened as an OPK pack (header, directory,
// entry checks) and every entry extracted, stored or run-length coded, into
// a folder that is emptied after each input.
#include <fcntl.h>

#include <filesystem>

#include "extract.h"
#include "fuzzharness.h"
#include "packerror.h"
#include "packfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string packName = WriteFuzzFile("GAME.OPK", data, size);
    const std::filesystem::path target = std::filesystem::path(packName).parent_path() / "GAME";
    std::filesystem::create_directory(target);
    PackFile pack = MakePackFile("", false, false, true);
    ExtractWork work;
    work.targetName = target.string();
    work.target = Descriptor(open(work.targetName.c_str(), O_RDONLY | O_DIRECTORY));
    try {
        OpenPack(pack, packName);
        for (size_t i = 0; i < pack.directory.size(); ++i)
            ExtractEntry(pack, work, static_cast<int>(i));
    } catch (const PackFailure&) {
        // The archiver's failure form.
    }
    ClosePackFile(pack);
    std::filesystem::remove_all(target);
    return 0;
}
