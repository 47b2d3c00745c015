// Loading bitmap files from disk: decoded files, missing and undecodable
// ones, and headers claiming more pixels than any texture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/bitmapfiles.h"
#include "testcommon.h"

namespace {

// An uncompressed 32-bit TGA header (type 2, top-left origin) of w x h pixels.
std::vector<uint8_t> TgaHeader(int type, int w, int h)
{
    return {0,
            0,
            static_cast<uint8_t>(type),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            static_cast<uint8_t>(w),
            static_cast<uint8_t>(w >> 8),
            static_cast<uint8_t>(h),
            static_cast<uint8_t>(h >> 8),
            32,
            0x28};
}

struct Loaded {
    Bitmap* bitmap;
    BitmapLoadStatus status;
};

Loaded LoadBytes(const TempDir& dir, const std::vector<uint8_t>& bytes)
{
    const std::string path = dir.Path("texture.tga");
    WriteFile(path, bytes);
    FileBitmapManager manager;
    BitmapInfo info(path.c_str());
    Loaded loaded{nullptr, BITMAP_LOADED};
    loaded.bitmap = manager.Load(&info, &loaded.status);
    return loaded;
}

TEST(BitmapFiles, DecodesPixelsToSixteenBits)
{
    TempDir dir;
    std::vector<uint8_t> bytes = TgaHeader(2, 2, 1);
    // Pixels are stored blue, green, red, alpha.
    for (uint8_t b : {0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x80})
        bytes.push_back(b);
    Loaded loaded = LoadBytes(dir, bytes);
    ASSERT_NE(loaded.bitmap, nullptr);
    EXPECT_EQ(loaded.status, BITMAP_LOADED);
    EXPECT_EQ(loaded.bitmap->Width(), 2);
    EXPECT_EQ(loaded.bitmap->Height(), 1);
    const BitmapColor64& second = loaded.bitmap->Storage()->Pixel(1, 0);
    EXPECT_EQ(second.r, 0x0303);
    EXPECT_EQ(second.b, 0x0101);
    EXPECT_EQ(second.a, 0x8080);
    loaded.bitmap->DeleteThis();
}

TEST(BitmapFiles, MissingAndUndecodableFiles)
{
    TempDir dir;
    FileBitmapManager manager;
    BitmapInfo missing(dir.Path("none.png").c_str());
    BitmapLoadStatus status = BITMAP_LOADED;
    EXPECT_EQ(manager.Load(&missing, &status), nullptr);
    EXPECT_EQ(status, BITMAP_NOT_FOUND);
    Loaded garbage = LoadBytes(dir, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_EQ(garbage.bitmap, nullptr);
    EXPECT_EQ(garbage.status, BITMAP_UNREADABLE);
}

TEST(BitmapFiles, HeaderClaimingTooManyPixelsIsUnreadable)
{
    TempDir dir;
    // A run-length TGA of 23 bytes claiming 46603 x 24081 pixels (kept from
    // fuzzing: the decoder filled gigabytes for minutes), and one just past
    // 8192 x 8192.
    std::vector<uint8_t> huge = TgaHeader(10, 46603, 24081);
    huge.insert(huge.end(), {0x83, 0x10, 0x20, 0x30, 0x80});
    std::vector<uint8_t> past = TgaHeader(10, 8192, 8193);
    past.insert(past.end(), {0x83, 0x10, 0x20, 0x30, 0x80});
    for (const auto& bytes : {huge, past}) {
        Loaded loaded = LoadBytes(dir, bytes);
        EXPECT_EQ(loaded.bitmap, nullptr);
        EXPECT_EQ(loaded.status, BITMAP_UNREADABLE);
    }
}

TEST(BitmapFiles, HeaderClaimingNoRowsIsUnreadable)
{
    TempDir dir;
    // A 38-byte 8-bit BMP of 80643 x 0 pixels (kept from fuzzing: it loaded
    // as a bitmap without pixels, and the first lookup read before them).
    const std::vector<uint8_t> bytes = {
        'B',  'M',  0x4e, 0x01, 0, 0, 0, 0,    0, 0,    0x0b, 0, 0, 0, 0x28, 0,    0, 0, 0x03,
        0x3b, 0x01, 0,    0,    0, 0, 0, 0x01, 0, 0x08, 0,    0, 0, 0, 0,    0x0b, 0, 0, 0};
    Loaded loaded = LoadBytes(dir, bytes);
    EXPECT_EQ(loaded.bitmap, nullptr);
    EXPECT_EQ(loaded.status, BITMAP_UNREADABLE);
}

} // namespace
