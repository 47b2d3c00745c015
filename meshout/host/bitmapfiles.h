// A bitmap manager that loads image files (PNG, TGA, BMP, JPEG and the
// other formats of the image decoder) and resolves names through a list of
// map folders.
#pragma once

#include <string>
#include <vector>

#include "bitmap.h"

class FileBitmapManager : public BitmapManager {
public:
    // Adds a folder searched for bitmaps whose name does not exist as given.
    void AddMapPath(const std::string& folder) { mapPaths_.push_back(folder); }
    // Bitmaps loaded successfully so far.
    int LoadCount() const { return loadCount_; }

    Bitmap* Load(BitmapInfo* info, BitmapLoadStatus* status) override;
    // Looks for the file name part of info's name (after the last slash or
    // backslash) in each map folder in order.
    BOOL GetFullFilename(BitmapInfo* info) override;

private:
    std::vector<std::string> mapPaths_;
    int loadCount_ = 0;
};
