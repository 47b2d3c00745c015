#include "partial.h"

#include <cstdlib>

#include "safewrite.h"

namespace {

// The temporary file not yet committed. Program-wide because it is read by
// the exit handler, which runs on every fatal error.
std::string pendingName;

void RemovePendingOutput()
{
    if (!pendingName.empty())
        std::remove(pendingName.c_str());
}

} // namespace

std::string PartialOutputName(const std::string& finalName)
{
    return finalName + ".part";
}

FILE* OpenPartialOutput(const std::string& finalName)
{
    static const bool registered = std::atexit(RemovePendingOutput) == 0;
    (void)registered;
    std::string tempName = PartialOutputName(finalName);
    FILE* file = std::fopen(tempName.c_str(), "wb+");
    if (!file)
        FatalError("OutputModel:  Unable to open %s\n", finalName.c_str());
    pendingName = tempName;
    return file;
}

void CommitPartialOutput(FILE* file, const std::string& finalName)
{
    if (std::fclose(file) != 0)
        FatalError("OutputModel:  Unable to write %s", finalName.c_str());
    if (std::rename(pendingName.c_str(), finalName.c_str()) != 0)
        FatalError(
            "OutputModel:  Unable to rename %s to %s", pendingName.c_str(), finalName.c_str());
    pendingName.clear();
}
