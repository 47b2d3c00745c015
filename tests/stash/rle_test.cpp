/*
 * Holds the run-length codec to exact bytes, to round trips over many shapes and lengths of data,
 * and to rejection of damaged blocks. A block is a six-byte header (escape class, format,
 * little-endian length), a body of literals and count-value pairs, and a terminator. A byte's
 * class is its top three bits, and the escape class is the rarest one in the input. Nearly all
 * checks go through Compress and Expand, which call the codec once for the size and once to write,
 * with guard bytes behind the buffer. A slow reference encoder supplies the expected blocks for
 * larger generated data.
 */
#include "rle.h"
#include "stashtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace {

constexpr uint8_t GUARD = 0xEE;
// More than two full pairs can produce (62 bytes), so an overrun by one or two runs lands in the
// guard and is reported.
constexpr size_t GUARD_BYTES = 64;

// The sizing pass takes no output buffer, and its result must equal the length of the writing
// pass, since callers allocate from it. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
Bytes Compress(const Bytes& input)
{
    const size_t length = RleCompress(input.data(), nullptr, input.size(), false);
    Bytes block(length + GUARD_BYTES, GUARD);
    EXPECT_EQ(RleCompress(input.data(), block.data(), input.size(), true), length);
    for (size_t i = length; i < block.size(); i++)
        EXPECT_EQ(block[i], GUARD) << "written past the block at " << i;
    block.resize(length);
    return block;
}

// Decodes into a buffer of exactly the declared length followed by guard
// bytes, and checks that the guard survived.
size_t Expand(const Bytes& block, Bytes& output)
{
    // The sizing call reports the length in the header even if the body is damaged, so tests of
    // broken blocks still get a buffer of the declared size.
    const size_t declared = RleExpand(block.data(), nullptr, block.size(), false);
    output.assign(declared + GUARD_BYTES, GUARD);
    const size_t result = RleExpand(block.data(), output.data(), block.size(), true);
    for (size_t i = declared; i < output.size(); i++)
        EXPECT_EQ(output[i], GUARD) << "written past the declared length at " << i;
    // The size comes from the header, not from the decoder's result; after a failure the output
    // may be only partly decoded, so callers must check the returned value first.
    output.resize(declared);
    return result;
}

struct WorkedBlock {
    const char* what;
    Bytes input;
    Bytes block;
};

Bytes Repeat(uint8_t value, size_t count)
{
    return Bytes(count, value);
}

class RleWorkedBlocks : public ::testing::TestWithParam<WorkedBlock> {};

// Decoding starts from the expected block rather than from the encoder's output, so an encoder
// failure does not hide or cause a decoder failure.
TEST_P(RleWorkedBlocks, EncodesExactlyAndDecodesBack)
{
    const WorkedBlock& c = GetParam();
    EXPECT_EQ(Compress(c.input), c.block) << c.what;
    Bytes output;
    EXPECT_EQ(Expand(c.block, output), c.input.size()) << c.what;
    EXPECT_EQ(output, c.input) << c.what;
}

// A pair's first byte is escape class * 32 + count. For four 0x41 and one 0x42, class 0 is unused
// and becomes the escape class. The encoder starts with an empty run of zeros, which is in that
// class and so gives the pair 00 00; then come 04 41 for the run, 42 as a literal and 97 as
// terminator. Where the escape class is not 0, as with the lone 0x70, the empty starting run
// writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Codec, RleWorkedBlocks,
    ::testing::Values(
        WorkedBlock{"four A and a B",
                    {0x41, 0x41, 0x41, 0x41, 0x42},
                    {0x00, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x41, 0x42, 0x97}},
        WorkedBlock{"forty 0x55",
                    Repeat(0x55, 40),
                    {0x00, 0x01, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x55, 0x09, 0x55, 0x97}},
        WorkedBlock{"31 0x55 fill one pair",
                    Repeat(0x55, 31),
                    {0x00, 0x01, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x55, 0x97}},
        WorkedBlock{"32 0x55 end in a literal",
                    Repeat(0x55, 32),
                    {0x00, 0x01, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x55, 0x55, 0x97}},
        WorkedBlock{"62 0x55 are two full pairs",
                    Repeat(0x55, 62),
                    {0x00, 0x01, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x55, 0x1F, 0x55, 0x97}},
        WorkedBlock{"lone escape-class byte 0x70 with class 3 the rarest",
                    {0x01, 0x02, 0x21, 0x22, 0x41, 0x42, 0x70, 0x81, 0x82, 0xA1, 0xA2, 0xC1, 0xC2,
                     0xE1, 0xE2},
                    {0x03, 0x01, 0x0F, 0x00, 0x00, 0x00, 0x01, 0x02, 0x21, 0x22, 0x41, 0x42,
                     0x61, 0x70, 0x81, 0x82, 0xA1, 0xA2, 0xC1, 0xC2, 0xE1, 0xE2, 0x97}},
        WorkedBlock{"leading zeros continue the starting run; ties pick the lowest class",
                    {0x00, 0x00, 0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0},
                    {0x01, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x23, 0x00, 0x21, 0x20, 0x40, 0x60, 0x80,
                     0xA0, 0xC0, 0xE0, 0x97}},
        WorkedBlock{"a run of the escape class after the empty starting run",
                    {0x05, 0x05, 0x05, 0x21, 0x22, 0x21, 0x22, 0x41, 0x42, 0x41, 0x42,
                     0x61, 0x62, 0x61, 0x62, 0x81, 0x82, 0x81, 0x82, 0xA1, 0xA2, 0xA1,
                     0xA2, 0xC1, 0xC2, 0xC1, 0xC2, 0xE1, 0xE2, 0xE1, 0xE2},
                    {0x00, 0x01, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x05, 0x21, 0x22, 0x21,
                     0x22, 0x41, 0x42, 0x41, 0x42, 0x61, 0x62, 0x61, 0x62, 0x81, 0x82, 0x81, 0x82,
                     0xA1, 0xA2, 0xA1, 0xA2, 0xC1, 0xC2, 0xC1, 0xC2, 0xE1, 0xE2, 0xE1, 0xE2, 0x97}},
        WorkedBlock{"the rarest class is one the input never uses",
                    {0x05, 0x05, 0x05, 0x41, 0x41, 0x42},
                    {0x01, 0x01, 0x06, 0x00, 0x00, 0x00, 0x23, 0x05, 0x22, 0x41, 0x42, 0x97}}),
    [](const auto& info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores, so everything else in the
        // description is replaced; descriptions must stay distinct after that. The cast is needed
        // because isalnum is undefined for negative char values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The nine bytes are the six of the header, the pair 00 00 for the empty starting run, and the
// terminator. A result of 0 also means failure, so callers cannot tell an empty block from a
// broken one.
TEST(RleCodec, EmptyInputIsNineBytesThatTheDecoderRejects)
{
    const Bytes block = Compress({});
    EXPECT_EQ(block, (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x97}));
    EXPECT_EQ(RleExpand(block.data(), nullptr, block.size(), false), 0u);
    Bytes output(GUARD_BYTES, GUARD);
    EXPECT_EQ(RleExpand(block.data(), output.data(), block.size(), true), 0u);
}

struct DataKind {
    const char* name;
    Bytes (*make)(size_t size, uint32_t seed);
};

Bytes AllSame(size_t size, uint32_t)
{
    return Bytes(size, 0x7F);
}
// Neighbours always differ and, from two bytes on, only classes 0 and 7 occur. Class 1 then
// becomes the escape class and the whole body is literals.
Bytes Alternating(size_t size, uint32_t)
{
    Bytes data(size);
    for (size_t i = 0; i < size; i++)
        data[i] = (i & 1) ? 0x10 : 0xF3;
    return data;
}
// Every class equally common, so escapes and literals interleave.
Bytes EveryClass(size_t size, uint32_t seed)
{
    Bytes data = RandomBytes(size, seed);
    for (size_t i = 0; i < size; i++)
        data[i] = static_cast<uint8_t>((i % 8) << 5 | (data[i] & 31));
    return data;
}
// Long stretches of literals broken by short runs and zero bytes.
Bytes Sparse(size_t size, uint32_t seed)
{
    Bytes data = RandomBytes(size, seed);
    // Each step zeroes 1 to 5 bytes depending on the seed, and the inner bound keeps the last
    // stretch inside the data.
    for (size_t i = 0; i < size; i += 13)
        for (size_t k = i; k < std::min(size, i + 1 + seed % 5); k++)
            data[k] = 0;
    return data;
}

class RleRoundTrip : public ::testing::TestWithParam<DataKind> {};

TEST_P(RleRoundTrip, ManyLengthsDecodeToTheInput)
{
    const DataKind& kind = GetParam();
    std::vector<size_t> lengths;
    // These lengths cross the run limit at 31, 32, 62 and 63, where a pair fills up and the
    // remainder becomes a literal or another pair.
    for (size_t n = 1; n <= 80; n++)
        lengths.push_back(n);
    // Values beside powers of two probe block edges, and the last two need more than 16 bits in
    // the header's length.
    for (size_t n : {127u, 128u, 129u, 255u, 256u, 1000u, 4095u, 4096u, 65537u, 300003u})
        lengths.push_back(n);
    for (size_t n : lengths) {
        for (uint32_t seed = 1; seed <= 3; seed++) {
            const Bytes input = kind.make(n, seed * 7919 + static_cast<uint32_t>(n));
            const Bytes block = Compress(input);
            EXPECT_EQ(block[1], RLE_FORMAT);
            EXPECT_LE(block[0], 7);
            EXPECT_EQ(block.back(), RLE_TERMINATOR);
            Bytes output;
            ASSERT_EQ(Expand(block, output), n) << kind.name << " length " << n;
            ASSERT_EQ(output, input) << kind.name << " length " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, RleRoundTrip,
    ::testing::Values(DataKind{"random", RandomBytes}, DataKind{"runs", RunHeavyBytes},
                      DataKind{"same", AllSame}, DataKind{"alternating", Alternating},
                      DataKind{"everyclass", EveryClass}, DataKind{"sparse", Sparse}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RleCodec, RunsShrinkAndRandomDataGrowsOnlyByItsEscapes)
{
    const Bytes runs(100000, 0x33);
    // The run needs 3226 pairs: 3225 full ones cover 99975 bytes and the last holds 25. Added to
    // them are the header, the empty starting pair and the terminator.
    EXPECT_EQ(RleCompress(runs.data(), nullptr, runs.size(), false), 6u + 2 + 2 * 3226 + 1);
    const Bytes random = RandomBytes(100000, 5);
    const size_t length = RleCompress(random.data(), nullptr, random.size(), false);
    // The rarest of eight classes holds at most an eighth of the bytes, and a lone byte of it
    // costs one extra. The 16 leaves room for header, starting pair and terminator.
    EXPECT_LT(length, random.size() + random.size() / 8 + 16);
}

// The encoder as a plain byte-at-a-time walk with a current run, to hold
// the fast one to exactly the same blocks.
Bytes ReferenceCompress(const Bytes& input)
{
    int counts[8] = {};
    for (uint8_t b : input)
        counts[b >> 5]++;
    int e = 0;
    // The strict comparison keeps the lowest class on a tie.
    for (int c = 1; c < 8; c++)
        if (counts[c] < counts[e])
            e = c;
    Bytes block = {static_cast<uint8_t>(e), 1, 0, 0, 0, 0};
    PutInt32(block, 2, static_cast<int32_t>(input.size()));
    // A run of one outside the escape class is a literal. Inside it even a single byte needs a
    // pair, or the decoder would take it for a count. A count of zero writes a pair only when the
    // value is in the escape class, which happens just for the starting run.
    auto emit = [&](uint8_t v, int k) {
        if (k > 1 || (v >> 5) == e) {
            block.push_back(static_cast<uint8_t>(e * 32 + k));
            block.push_back(v);
        } else if (k == 1) {
            block.push_back(v);
        }
    };
    uint8_t v = 0;
    int k = 0;
    for (uint8_t x : input) {
        if (x == v) {
            // The count has five bits, so 32 would spill into the class bits. A full run is
            // flushed only when another equal byte arrives: 31 equal bytes give one pair, 32 give
            // a pair and a new run of one.
            if (k == 31) {
                emit(v, 31);
                k = 0;
            }
            k++;
        } else {
            emit(v, k);
            v = x;
            k = 1;
        }
    }
    // The last run is still pending after the loop; for empty input this is the untouched starting
    // run.
    emit(v, k);
    block.push_back(0x97);
    return block;
}

// Data whose structure changes every few hundred bytes: random stretches,
// short and long runs, stretches of one class, so that every path of the
// encoder meets every other at window edges.
Bytes MixedBytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes data;
    while (data.size() < size) {
        const size_t stretch = std::min<size_t>(size - data.size(), 1 + generator() % 300);
        const uint32_t kind = generator() % 4;
        // Drawn for every stretch but used only by kind 3. Kind 0 leaves single random bytes, kind
        // 1 makes runs of up to 6, and kind 2 runs of up to 90, which pass the limit of 31.
        const uint8_t classBits = static_cast<uint8_t>((generator() % 8) << 5);
        for (size_t i = 0; i < stretch;) {
            uint8_t value = static_cast<uint8_t>(generator());
            size_t run = 1;
            if (kind == 1)
                run = 1 + generator() % 6;
            else if (kind == 2)
                run = 1 + generator() % 90;
            else if (kind == 3)
                value = static_cast<uint8_t>(classBits | (value & 31));
            // Clipping to the stretch keeps the total at exactly the requested size, since
            // stretches are themselves clipped to what remains.
            run = std::min(run, stretch - i);
            data.insert(data.end(), run, value);
            i += run;
        }
    }
    return data;
}

TEST(RleCodec, BlocksMatchAPlainWalkOfTheRuns)
{
    for (uint32_t seed = 1; seed <= 60; seed++) {
        // The unsigned product wraps modulo 2^32, which scatters the lengths below 20000 in a
        // repeatable way; seed 1 gives 15761.
        const size_t length = (seed * 2654435761u) % 20000;
        for (const Bytes& input :
             {MixedBytes(length, seed), RandomBytes(length, seed), RunHeavyBytes(length, seed)}) {
            const Bytes block = Compress(input);
            ASSERT_EQ(block, ReferenceCompress(input)) << "seed " << seed << " length " << length;
            if (length > 0) {
                Bytes output;
                ASSERT_EQ(Expand(block, output), length);
                ASSERT_EQ(output, input);
            }
        }
    }
}

// A valid block of ten bytes to damage.
Bytes GoodBlock()
{
    // The body is 00 00, 03 41, 42, 04 43, 44, 45 and the terminator, 16 bytes in total with the
    // header. It therefore offers both pairs and literals to cut through.
    return Compress({0x41, 0x41, 0x41, 0x42, 0x43, 0x43, 0x43, 0x43, 0x44, 0x45});
}

TEST(RleExpandFailures, BadHeadersAreRejectedInBothModes)
{
    Bytes badClass = GoodBlock();
    badClass[0] = 8;
    Bytes badFormat = GoodBlock();
    badFormat[1] = 2;
    Bytes negative = GoodBlock();
    // Byte 5 is the top byte of the little-endian length, so 0x80 sets the sign bit.
    negative[5] = 0x80;
    const Bytes shortHeader = {0x00, 0x01, 0x05, 0x00, 0x00};
    for (const Bytes& block : {badClass, badFormat, negative, shortHeader}) {
        EXPECT_EQ(RleExpand(block.data(), nullptr, block.size(), false), 0u);
        Bytes output(GUARD_BYTES, GUARD);
        EXPECT_EQ(RleExpand(block.data(), output.data(), block.size(), true), 0u);
        // The untouched guard shows that the header is rejected before anything is written.
        EXPECT_EQ(output, Bytes(GUARD_BYTES, GUARD));
    }
}

TEST(RleExpandFailures, MissingTerminatorFailsButTheSizeIsStillRead)
{
    Bytes block = GoodBlock();
    block.pop_back();
    EXPECT_EQ(RleExpand(block.data(), nullptr, block.size(), false), 10u);
    Bytes output;
    EXPECT_EQ(Expand(block, output), 0u);

    Bytes wrongEnd = GoodBlock();
    wrongEnd.back() = 0x96;
    EXPECT_EQ(Expand(wrongEnd, output), 0u);
}

TEST(RleExpandFailures, EarlyEndFails)
{
    const Bytes good = GoodBlock();
    // The cuts run from a bare header to a block lacking its last literal and terminator, and some
    // split a pair between count and value. The cut that removes only the terminator belongs to
    // the test above.
    for (size_t cut = 6; cut < good.size() - 1; cut++) {
        Bytes block(good.begin(), good.begin() + cut);
        Bytes output;
        EXPECT_EQ(Expand(block, output), 0u) << "cut at " << cut;
    }
}

TEST(RleExpandFailures, LargeBlocksFailTheSameWay)
{
    const Bytes input = MixedBytes(200000, 77);
    const Bytes good = Compress(input);
    Bytes output;
    for (size_t cut : {good.size() - 1, good.size() - 2, good.size() / 2, size_t{5000}}) {
        Bytes block(good.begin(), good.begin() + cut);
        EXPECT_EQ(Expand(block, output), 0u) << "cut at " << cut;
    }
    // With too small a length the body holds more than the buffer may take, so decoding must stop
    // at the declared end.
    for (int32_t declared :
         {static_cast<int32_t>(input.size()) - 1, static_cast<int32_t>(input.size()) / 3}) {
        Bytes block = good;
        PutInt32(block, 2, declared);
        EXPECT_EQ(Expand(block, output), 0u) << "declared " << declared; // Expand checks the guard
    }
    // One byte too many is declared. Since 0x97 can also be ordinary data, the end is known by
    // position, and the block runs out before both the extra byte and a terminator are found.
    Bytes longer = good;
    PutInt32(longer, 2, static_cast<int32_t>(input.size()) + 1);
    EXPECT_EQ(Expand(longer, output), 0u);
}

// Both blocks carry a terminator, so the run alone causes the failure. The room left must be
// compared with the count before a pair is written: in the second block one byte remains for a
// pair of two.
TEST(RleExpandFailures, ARunPastTheLengthFailsWithoutWritingPastIt)
{
    // Declares 5 bytes, then a pair of 31.
    const Bytes block = {0x00, 0x01, 0x05, 0x00, 0x00, 0x00, 0x1F, 0x41, 0x97};
    Bytes output;
    EXPECT_EQ(Expand(block, output), 0u);
    // Declares 3 bytes, produces 2 literals then a pair of 2.
    const Bytes crossing = {0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x41, 0x42, 0x02, 0x43, 0x97};
    EXPECT_EQ(Expand(crossing, output), 0u);
}

// The body has no leading 00 00 although its escape class is 0, so the decoder must not require
// the empty pair that the encoder writes there.
TEST(RleExpandFailures, ExactLengthThenTerminatorSucceedsAndTrailingBytesAreIgnored)
{
    Bytes block = {0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x41, 0x02, 0x43, 0x97, 0x12, 0x34};
    Bytes output;
    EXPECT_EQ(Expand(block, output), 3u);
    EXPECT_EQ(output, (Bytes{0x41, 0x43, 0x43}));
}

} // namespace
