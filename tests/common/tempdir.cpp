/*
 * Makes a uniquely named directory on construction and deletes its whole tree on destruction.
 */
#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "files.h"

namespace testcommon {

TempDir::TempDir()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/tooltest_XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a directory under /tmp");
    root_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> TempDir::Files() const
{
    return ListFiles(root_);
}

} // namespace testcommon
