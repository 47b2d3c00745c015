// A scratch directory for one test's files.
#pragma once

#include <string>
#include <vector>

namespace testcommon {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Root() const { return root_; }
    // Root()/name.
    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    // Names of the entries the directory holds, sorted.
    std::vector<std::string> Files() const;

private:
    std::string root_;
};

} // namespace testcommon
