// .raw texture conversion: sizes, the file layout, pixel values in every
// level, alpha handling, reuse of up-to-date files, names, and failures.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>

#include "meshtest.h"
#include "rawtex.h"

namespace {

// Checks the conversion of bitmaps to .raw files with several levels of detail. Most tests write a
// small image into a temporary folder, run it through the fixture's Convert, parse the result with
// ReadRaw and compare it with the layout that Levels and ExpectLayout work out. The fixture's host
// records messages, debug lines and bitmap loads, which reveal whether a file was built, reused or
// refused, and it lets a test set the file times that decide this. The RawSizes tests cover the
// size and name arithmetic without files.
struct Rgba {
    uint8_t r, g, b, a;
};

enum class ImageFormat { Png, Tga, Bmp, Jpeg };

// Writes an image file of w x h pixels given by pixel(x, y).
template <class F>
void WriteImage(const std::string& path, int w, int h, int channels, ImageFormat format, F pixel)
{
    std::vector<uint8_t> data;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba c = pixel(x, y);
            uint8_t all[4] = {c.r, c.g, c.b, c.a};
            // Copying the first channels bytes leaves out alpha for 3-channel images; rows are
            // packed without padding, which is why the PNG stride is w * channels.
            data.insert(data.end(), all, all + channels);
        }
    int ok = 0;
    switch (format) {
    case ImageFormat::Png:
        ok = stbi_write_png(path.c_str(), w, h, channels, data.data(), w * channels);
        break;
    case ImageFormat::Tga: ok = stbi_write_tga(path.c_str(), w, h, channels, data.data()); break;
    case ImageFormat::Bmp: ok = stbi_write_bmp(path.c_str(), w, h, channels, data.data()); break;
    case ImageFormat::Jpeg:
        // Quality 100 keeps the loss small enough for the tolerance of 3 in the JPEG test.
        ok = stbi_write_jpg(path.c_str(), w, h, channels, data.data(), 100);
        break;
    }
    // A fatal assertion in a helper returns from the helper only, so the calling test is marked
    // failed but runs on.
    ASSERT_NE(ok, 0) << path;
}

void WriteSolid(const std::string& path, int w, int h, Rgba colour,
                ImageFormat format = ImageFormat::Png)
{
    // Three channels are written whatever the colour holds, so its alpha never reaches the file.
    WriteImage(path, w, h, 3, format, [&](int, int) { return colour; });
}

// A parsed .raw file.
struct RawFile {
    // The zero defaults remain when a file is too short for a header, so the magic check in
    // ExpectLayout reports it.
    uint32_t magic = 0, version = 0, alpha = 0, levels = 0;
    struct Level {
        uint32_t offset, log2w, log2h;
    };
    std::vector<Level> directory;
    std::string bytes;

    uint32_t Word(size_t at) const
    {
        uint32_t w = 0;
        // Words are little-endian, so the highest byte goes in first: bytes 10 01 00 00 (hex) give
        // 0x110. The cast to uint8_t stops a char above 0x7F from being sign-extended into the
        // upper bits. The caller must make sure that four bytes follow at.
        for (int i = 3; i >= 0; --i)
            w = (w << 8) | static_cast<uint8_t>(bytes[at + i]);
        return w;
    }
    // Pixel x, y of level k.
    Rgba Pixel(int k, int x, int y) const
    {
        // Rows are packed with 3 bytes a pixel, or 4 with alpha. In a 4x4 level with alpha, pixel
        // (3, 1) lies (1 * 4 + 3) * 4 = 28 bytes after the level's offset. Level k must be in the
        // directory, and without alpha the returned a is 0.
        int bpp = alpha ? 4 : 3;
        size_t at =
            directory[k].offset + (static_cast<size_t>(y) * (1u << directory[k].log2w) + x) * bpp;
        Rgba c{static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]),
               static_cast<uint8_t>(bytes[at + 2]), 0};
        if (alpha)
            c.a = static_cast<uint8_t>(bytes[at + 3]);
        return c;
    }
};

RawFile ReadRaw(const std::string& path)
{
    RawFile raw;
    raw.bytes = ReadFile(path);
    if (raw.bytes.size() < 16)
        return raw;
    raw.magic = raw.Word(0);
    raw.version = raw.Word(4);
    raw.alpha = raw.Word(8);
    raw.levels = raw.Word(12);
    // An entry takes 12 bytes after the 16-byte header. The second condition stops at the last
    // entry that lies wholly in the file, so a damaged level count gives a short directory instead
    // of a read past the end.
    for (uint32_t k = 0; k < raw.levels && 16 + 12 * (k + 1) <= raw.bytes.size(); ++k)
        raw.directory.push_back(
            {raw.Word(16 + 12 * k), raw.Word(20 + 12 * k), raw.Word(24 + 12 * k)});
    return raw;
}

// Expected directory and file size for a layout: offsets run on from the
// end of the directory, level by level.
void ExpectLayout(const RawFile& raw, uint32_t alpha,
                  const std::vector<std::pair<int, int>>& levelLog2)
{
    EXPECT_EQ(raw.magic, 0x1BC34912u);
    EXPECT_EQ(raw.version, 1u);
    EXPECT_EQ(raw.alpha, alpha);
    ASSERT_EQ(raw.levels, levelLog2.size());
    // This has to hold before the loop indexes the directory, which is shorter than the level
    // count when the file is cut off.
    ASSERT_EQ(raw.directory.size(), levelLog2.size());
    // The first level follows the directory at once: with nine levels that is 16 + 12 * 9 = 124.
    uint32_t offset = 16 + 12 * static_cast<uint32_t>(levelLog2.size());
    for (size_t k = 0; k < levelLog2.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(raw.directory[k].offset, offset);
        EXPECT_EQ(raw.directory[k].log2w, static_cast<uint32_t>(levelLog2[k].first));
        EXPECT_EQ(raw.directory[k].log2h, static_cast<uint32_t>(levelLog2[k].second));
        // Adding the two logarithms multiplies the sides, so a 4x1 level without alpha, logs 2 and
        // 0, takes 3 << 2 = 12 bytes.
        offset += (alpha ? 4 : 3) << (levelLog2[k].first + levelLog2[k].second);
    }
    // The offset has now passed the last level, so equality also rules out trailing bytes.
    EXPECT_EQ(raw.bytes.size(), offset);
}

// Levels run from smallest to largest, with both sides doubling: Levels(2, 0, 3) stands for 4x1,
// 8x2 and 16x4.
std::vector<std::pair<int, int>> Levels(int firstLog2w, int firstLog2h, int count)
{
    std::vector<std::pair<int, int>> levels;
    for (int k = 0; k < count; ++k)
        levels.emplace_back(firstLog2w + k, firstLog2h + k);
    return levels;
}

class RawTexture : public ::testing::Test {
protected:
    // Error captions come from the string table, which needs the module handle.
    RawTexture() { AttachPlugin(); }
    // Asks the scene for a bitmap map of the given name and converts it. The result is 1 when a
    // usable .raw file exists, whether built or reused, with its path in rawPath, and 0 on
    // failure.
    int Convert(const std::string& mapName, std::string& rawPath)
    {
        MemBitmapTex* tex = scene.AddBitmapTex("map", mapName.c_str());
        return ConvertTexture(tex, rawPath);
    }
    TempDir dir;
    MemScene scene;
    // Declared after scene because members are initialised in order of declaration and the host is
    // constructed from it.
    MemHost host{scene};
};

TEST(RawSizes, CeilLog2)
{
    // The result rounds up, so 100 gives 7 for 128, and it stops at 10: 1025 and 5000 do not go
    // beyond 1024. Zero gives 0, not an error.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0},   {2, 1},     {3, 2},     {4, 2},
                                         {5, 3}, {100, 7}, {1024, 10}, {1025, 10}, {5000, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(CeilLog2(c.first), c.second) << c.first;
}

TEST(RawSizes, FullSizeAndLevels)
{
    struct Case {
        int w, h, lw, lh, levels;
    };
    // Sides round up to powers of two, at most 1024, and the short side is raised until it is no
    // less than an eighth of the long one: 512x16 becomes logs 9 and 6, or 512x64. The level count
    // is the smaller log plus one, at most 9, so 100x30 with logs 7 and 5 has 6 levels and
    // 1024x1024 has 9, not 11.
    const Case cases[] = {
        {256, 256, 8, 8, 9}, {1024, 1024, 10, 10, 9}, {100, 30, 7, 5, 6},  {512, 16, 9, 6, 7},
        {16, 512, 6, 9, 7},  {1, 1, 0, 0, 1},         {2048, 1, 10, 7, 8}, {300, 200, 9, 8, 9},
    };
    for (const Case& c : cases) {
        RawTextureSize size = ComputeRawSize(c.w, c.h);
        EXPECT_EQ(size.lw, c.lw) << c.w << "x" << c.h;
        EXPECT_EQ(size.lh, c.lh) << c.w << "x" << c.h;
        EXPECT_EQ(size.levels, c.levels) << c.w << "x" << c.h;
    }
}

TEST(RawSizes, RawTexturePath)
{
    // Only a dot after the last slash starts an extension; the dot in v1.2 must not cut the path.
    // A name that is nothing but an extension still has it replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"/maps/stone.png", "/maps/stone.raw"},
        {"/maps/stone", "/maps/stone.raw"},
        {"/maps/old.stone.tga", "/maps/old.stone.raw"},
        {"/maps/v1.2/stone", "/maps/v1.2/stone.raw"},
        {"/maps/v1.2/stone.bmp", "/maps/v1.2/stone.raw"},
        {"/maps/.png", "/maps/.raw"},
        {"stone.jpg", "stone.raw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawTexturePath(c.first), c.second) << c.first;
}

TEST_F(RawTexture, SolidSquareHasNineLevelsOfOneColour)
{
    std::string bitmap = dir.Path("stone.png");
    const Rgba colour{200, 100, 30, 0};
    WriteSolid(bitmap, 256, 256, colour);
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    EXPECT_EQ(rawPath, dir.Path("stone.raw"));
    RawFile raw = ReadRaw(rawPath);
    ExpectLayout(raw, 0, Levels(0, 0, 9));
    EXPECT_EQ(raw.directory[0].offset, 124u);
    // The steps of 7 and 5 sample the larger levels to save time; the first pixel of every level
    // is still checked.
    for (int k = 0; k < 9; ++k)
        for (int y = 0; y < (1 << k); y += 7)
            for (int x = 0; x < (1 << k); x += 5) {
                Rgba c = raw.Pixel(k, x, y);
                ASSERT_EQ(c.r, colour.r);
                ASSERT_EQ(c.g, colour.g);
                ASSERT_EQ(c.b, colour.b);
            }
    // A first build logs why it is needed, then the bitmap's size followed by the full size, then
    // one line per level from smallest to largest.
    std::vector<std::string> expected = {
        "Raw file not found.\n", "Building " + rawPath + " 256 256  256 256\n"};
    for (int k = 0; k < 9; ++k)
        expected.push_back("mip " + std::to_string(k) + "  " + std::to_string(1 << k) + " " +
                           std::to_string(1 << k) + "\n");
    EXPECT_EQ(host.DebugOutput(), expected);
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_EQ(host.Bitmaps().LoadCount(), 1);
}

TEST_F(RawTexture, LargeBitmapStoresLevelsUpTo256)
{
    std::string bitmap = dir.Path("big.png");
    WriteSolid(bitmap, 1024, 1024, Rgba{1, 2, 3, 0});
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    RawFile raw = ReadRaw(rawPath);
    // The full size stays 1024x1024, but the nine stored levels end at 256x256, so level 8 is the
    // last one to read.
    ExpectLayout(raw, 0, Levels(0, 0, 9));
    EXPECT_EQ(raw.Pixel(8, 255, 255).b, 3);
    EXPECT_EQ(host.DebugOutput()[1], "Building " + rawPath + " 1024 1024  1024 1024\n");
}

struct ShapeCase {
    int w, h;
    ImageFormat format;
    const char* name;
    int firstLog2w, firstLog2h, levels;
    int fullW, fullH;
};

TEST_F(RawTexture, OddShapesAndFormats)
{
    // The smallest level has a short side of 1 and keeps the shape. For 100x30 the full size is
    // 128x32, logs 7 and 5; six levels lead back to logs 2 and 0, so the file starts with 4x1.
    const ShapeCase cases[] = {
        {100, 30, ImageFormat::Tga, "wide.tga", 2, 0, 6, 128, 32},
        {512, 16, ImageFormat::Bmp, "strip.bmp", 3, 0, 7, 512, 64},
        {16, 512, ImageFormat::Png, "pole.png", 0, 3, 7, 64, 512},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bitmap = dir.Path(c.name);
        WriteSolid(bitmap, c.w, c.h, Rgba{9, 99, 199, 0}, c.format);
        std::string rawPath;
        ASSERT_EQ(Convert(bitmap, rawPath), 1);
        RawFile raw = ReadRaw(rawPath);
        ExpectLayout(raw, 0, Levels(c.firstLog2w, c.firstLog2h, c.levels));
        // These shapes are stored up to their full size, so the far corner of the last level shows
        // that the image was stretched over the whole area.
        Rgba last = raw.Pixel(c.levels - 1, c.fullW - 1, c.fullH - 1);
        EXPECT_EQ(last.r, 9);
        EXPECT_EQ(last.g, 99);
        EXPECT_EQ(last.b, 199);
        char building[256];
        snprintf(building, sizeof building, "Building %s %d %d  %d %d\n", rawPath.c_str(), c.w, c.h,
                 c.fullW, c.fullH);
        // The host is shared by the three cases and its debug lines pile up, so the line is
        // searched for and not expected at a fixed index.
        EXPECT_NE(std::find(host.DebugOutput().begin(), host.DebugOutput().end(), building),
                  host.DebugOutput().end());
    }
}

TEST_F(RawTexture, JpegBitmapLoads)
{
    std::string bitmap = dir.Path("photo.jpg");
    WriteSolid(bitmap, 8, 8, Rgba{128, 64, 32, 0}, ImageFormat::Jpeg);
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    RawFile raw = ReadRaw(rawPath);
    ExpectLayout(raw, 0, Levels(0, 0, 4));
    Rgba c = raw.Pixel(3, 4, 4);
    // JPEG is lossy; a solid colour comes back within a step or two.
    EXPECT_NEAR(c.r, 128, 3);
    EXPECT_NEAR(c.g, 64, 3);
    EXPECT_NEAR(c.b, 32, 3);
}

TEST_F(RawTexture, TwoColoursInEveryLevel)
{
    std::string bitmap = dir.Path("split.png");
    const Rgba left{200, 10, 50, 0}, right{100, 250, 0, 0};
    WriteImage(
        bitmap, 16, 16, 3, ImageFormat::Png, [&](int x, int) { return x < 8 ? left : right; });
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    RawFile raw = ReadRaw(rawPath);
    ExpectLayout(raw, 0, Levels(0, 0, 5));
    // The single pixel of level 0 is centred on the seam: half of each.
    auto mean = [](uint8_t a, uint8_t b) {
        // Channels are widened to 16 bits by * 257, which maps 255 to 65535, averaged, and cut
        // back to the high byte. For red, 200 and 100 give (51400 + 25700) / 2 = 38550, and 38550
        // >> 8 is 150.
        return static_cast<int>(std::lround((a * 257 + b * 257) / 2.0)) >> 8;
    };
    Rgba seam = raw.Pixel(0, 0, 0);
    EXPECT_EQ(seam.r, mean(left.r, right.r));
    EXPECT_EQ(seam.g, mean(left.g, right.g));
    EXPECT_EQ(seam.b, mean(left.b, right.b));
    // From level 1 on the seam falls between two pixel columns, so each half must keep its pure
    // colour; a mixed pixel would mean that the filter reaches across the seam.
    for (int k = 1; k < 5; ++k) {
        int w = 1 << k;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                Rgba c = raw.Pixel(k, x, y);
                Rgba e = x < w / 2 ? left : right;
                ASSERT_TRUE(c.r == e.r && c.g == e.g && c.b == e.b)
                    << "level " << k << " x " << x << " y " << y;
            }
    }
}

TEST_F(RawTexture, OpaqueAlphaIsDropped)
{
    std::string bitmap = dir.Path("opaque.png");
    WriteImage(bitmap, 4, 4, 4, ImageFormat::Png, [](int, int) { return Rgba{10, 20, 30, 255}; });
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    // Alpha that is 255 throughout is not stored: the header flag is 0 and pixels take 3 bytes,
    // although the bitmap has four channels.
    ExpectLayout(ReadRaw(rawPath), 0, Levels(0, 0, 3));
    EXPECT_EQ(host.DebugOutput()[1], "Building " + rawPath + " 4 4  4 4\n");
}

TEST_F(RawTexture, TransparentAlphaIsDropped)
{
    std::string bitmap = dir.Path("clear.tga");
    WriteImage(bitmap, 4, 4, 4, ImageFormat::Tga, [](int, int) { return Rgba{10, 20, 30, 0}; });
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    // Alpha of 0 throughout is treated like full opacity, so the colours survive and the file has
    // no alpha channel.
    ExpectLayout(ReadRaw(rawPath), 0, Levels(0, 0, 3));
}

TEST_F(RawTexture, MixedAlphaIsKept)
{
    std::string bitmap = dir.Path("leaves.png");
    WriteImage(bitmap, 4, 4, 4, ImageFormat::Png, [](int x, int) {
        return Rgba{10, 20, 30, static_cast<uint8_t>(x < 2 ? 0 : 255)};
    });
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    RawFile raw = ReadRaw(rawPath);
    ExpectLayout(raw, 1, Levels(0, 0, 3));
    EXPECT_EQ(host.DebugOutput()[1], "Building Alpha " + rawPath + " 4 4  4 4\n");
    // Level 2 is the full 4x4 size, so alpha comes back as exactly 0 or 255. Green stays 20 even
    // where alpha is 0, which shows that colour is not multiplied by alpha.
    for (int x = 0; x < 4; ++x) {
        Rgba c = raw.Pixel(2, x, 1);
        EXPECT_EQ(c.a, x < 2 ? 0 : 255) << x;
        EXPECT_EQ(c.g, 20);
    }
}

// Only the low half is set. The real times of files have a high half above zero, so these values
// sort before them and serve only for comparison with one another.
FILETIME TimeAt(DWORD low)
{
    return FILETIME{low, 0};
}

TEST_F(RawTexture, NewerRawFileIsReusedWithoutLoading)
{
    std::string bitmap = dir.Path("stone.png");
    WriteSolid(bitmap, 8, 8, Rgba{1, 2, 3, 0});
    std::string existing = dir.Path("stone.raw");
    // The content is not a valid .raw file, so the test also shows that reuse rests on the file
    // times and not on a look inside.
    std::ofstream(existing) << "kept";
    host.SetFileCreationTime(bitmap, TimeAt(100));
    host.SetFileCreationTime(existing, TimeAt(200));
    std::string rawPath;
    EXPECT_EQ(Convert(bitmap, rawPath), 1);
    // The path must be filled in on reuse too, since the caller gets no other sign of where the
    // texture is.
    EXPECT_EQ(rawPath, existing);
    EXPECT_EQ(ReadFile(existing), "kept");
    EXPECT_EQ(host.Bitmaps().LoadCount(), 0);
    EXPECT_TRUE(host.DebugOutput().empty());
}

TEST_F(RawTexture, OlderOrSameAgeRawFileIsRebuilt)
{
    // Equal times count as out of date: only a .raw file strictly newer than its bitmap is reused.
    for (DWORD rawTime : {50u, 100u}) {
        SCOPED_TRACE(rawTime);
        // A folder per pass keeps the file built in the first pass from affecting the second.
        TempDir local;
        std::string bitmap = local.Path("stone.png");
        WriteSolid(bitmap, 2, 2, Rgba{1, 2, 3, 0});
        std::string existing = local.Path("stone.raw");
        std::ofstream(existing) << "stale";
        host.SetFileCreationTime(bitmap, TimeAt(100));
        host.SetFileCreationTime(existing, TimeAt(rawTime));
        // A second name for the stale file shows whether it was written
        // over, which would keep its old creation time and make every later
        // export rebuild the texture again.
        std::string stale = local.Path("stale.copy");
        // A hard link shares its data with the original name. Writing over the file in place would
        // change the linked copy too, so the copy still reading "stale" proves that a new file
        // took the old one's place.
        ASSERT_EQ(link(existing.c_str(), stale.c_str()), 0);
        std::string rawPath;
        EXPECT_EQ(Convert(bitmap, rawPath), 1);
        ExpectLayout(ReadRaw(rawPath), 0, Levels(0, 0, 2));
        EXPECT_EQ(ReadFile(stale), "stale");
        EXPECT_EQ(host.DebugOutput().back(), "mip 1  2 2\n");
        EXPECT_NE(std::find(host.DebugOutput().begin(), host.DebugOutput().end(),
                            "Raw file out of date.\n"),
                  host.DebugOutput().end());
    }
}

TEST_F(RawTexture, FileSystemTimesDecideReuse)
{
    std::string bitmap = dir.Path("stone.png");
    WriteSolid(bitmap, 2, 2, Rgba{1, 2, 3, 0});
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    FILETIME created, written;
    ASSERT_TRUE(ReadFileTimes(rawPath.c_str(), &created, &written));
    EXPECT_GT(created.dwHighDateTime, 0u);
    EXPECT_FALSE(ReadFileTimes(dir.Path("absent").c_str(), &created, &written));
    // With the bitmap's time far in the past, the real time of the .raw
    // file is the later one.
    host.SetFileCreationTime(bitmap, TimeAt(1));
    EXPECT_EQ(Convert(bitmap, rawPath), 1);
    // The one load is from the first conversion; the second found the .raw file newer and did not
    // open the bitmap.
    EXPECT_EQ(host.Bitmaps().LoadCount(), 1);
}

TEST_F(RawTexture, NameWithoutExtension)
{
    std::string bitmap = dir.Path("stone");
    WriteSolid(bitmap, 2, 2, Rgba{1, 2, 3, 0});
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    EXPECT_EQ(rawPath, dir.Path("stone.raw"));
    ExpectLayout(ReadRaw(rawPath), 0, Levels(0, 0, 2));
}

TEST_F(RawTexture, DotInFolderNameDoesNotCutThePath)
{
    std::string folder = dir.Path("v1.2");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string bitmap = folder + "/stone";
    WriteSolid(bitmap, 2, 2, Rgba{1, 2, 3, 0});
    std::string rawPath;
    ASSERT_EQ(Convert(bitmap, rawPath), 1);
    EXPECT_EQ(rawPath, folder + "/stone.raw");
    EXPECT_TRUE(FileExists(rawPath));
    // Cutting at the last dot of the whole path would have produced this file beside the folder.
    EXPECT_FALSE(FileExists(dir.Path("v1.raw")));
}

TEST_F(RawTexture, BitmapFoundThroughMapPaths)
{
    std::string maps = dir.Path("maps");
    ASSERT_EQ(mkdir(maps.c_str(), 0755), 0);
    WriteSolid(maps + "/wood.png", 2, 2, Rgba{4, 5, 6, 0});
    // The first map path has no such bitmap, so the search has to go on to the second.
    host.Bitmaps().AddMapPath(dir.Path("elsewhere"));
    host.Bitmaps().AddMapPath(maps);
    std::string rawPath;
    // The folder part of a name that does not exist here is dropped, with either kind of slash,
    // and the bare file name is looked up in the map paths. The .raw file goes beside the bitmap
    // that was found, not to the folder in the name.
    for (const char* name : {"C:/art/wood.png", "C:\\art\\wood.png", "wood.png"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Convert(name, rawPath), 1);
        EXPECT_EQ(rawPath, maps + "/wood.raw");
    }
    EXPECT_EQ(ReadRaw(rawPath).Pixel(1, 1, 1).b, 6);
}

TEST_F(RawTexture, MissingBitmapGivesNothingQuietly)
{
    std::string rawPath;
    // A bitmap that cannot be found returns 0 without a message box, unlike one that exists but
    // cannot be decoded, which is reported to the user.
    EXPECT_EQ(Convert(dir.Path("absent.png"), rawPath), 0);
    EXPECT_EQ(Convert("", rawPath), 0);
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_TRUE(ListFiles(dir.Root()).empty());
}

TEST_F(RawTexture, UnreadableBitmap)
{
    std::string bitmap = dir.Path("broken.png");
    std::ofstream(bitmap) << "not an image";
    std::string rawPath;
    EXPECT_EQ(Convert(bitmap, rawPath), 0);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Could not load file\n");
    EXPECT_EQ(host.Messages()[0].caption, "TRI EXPORT");
    EXPECT_FALSE(FileExists(dir.Path("broken.raw")));
}

TEST_F(RawTexture, RawFileThatCannotBeCreated)
{
    std::string bitmap = dir.Path("stone.png");
    WriteSolid(bitmap, 2, 2, Rgba{1, 2, 3, 0});
    // A folder in the .raw file's place, older than the bitmap.
    std::string blocker = dir.Path("stone.raw");
    ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
    host.SetFileCreationTime(bitmap, TimeAt(100));
    // The folder must look older than the bitmap; otherwise the time check would accept it as an
    // up-to-date .raw file and creation would never be tried.
    host.SetFileCreationTime(blocker, TimeAt(50));
    std::string rawPath;
    EXPECT_EQ(Convert(bitmap, rawPath), 0);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Could not save file\n");
}

TEST_F(RawTexture, FailedWriteLeavesNoPartialFile)
{
    std::string bitmap = dir.Path("stone.png");
    WriteSolid(bitmap, 64, 64, Rgba{1, 2, 3, 0});
    int result;
    {
        // The whole file would take 16 + 12 * 7 + 3 * 5461 = 16483 bytes, so the limit of 4000 is
        // hit inside level 5, after the header and the small levels. The bitmap is written
        // beforehand and the checks come after the block, so the limit covers the conversion
        // alone.
        FileSizeLimit limit(4000);
        std::string rawPath;
        result = Convert(bitmap, rawPath);
    }
    EXPECT_EQ(result, 0);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Could not save file\n");
    // A partial file left here would be newer than the bitmap, and the next export would reuse it
    // as if it were complete.
    EXPECT_FALSE(FileExists(dir.Path("stone.raw")));
}

} // namespace
