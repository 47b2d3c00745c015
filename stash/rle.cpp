#include "rle.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGHS = 0x8080808080808080ull;
constexpr uint64_t CLASS_BITS = 0xE0E0E0E0E0E0E0E0ull;
constexpr int WORD = 8;

int ByteClass(uint8_t b) { return b >> RLE_CLASS_SHIFT; }

uint64_t Broadcast(uint8_t b) { return ONES * b; }

uint64_t LoadWord(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, WORD);
    return w;
}

// Marks the zero bytes of x with their top bit. The lowest mark in memory
// order is exact; marks above it may be spurious, so only the first is used.
uint64_t ZeroBytes(uint64_t x) { return (x - ONES) & ~x & HIGHS; }

// Memory index of the first nonzero byte of a nonzero word.
int FirstNonzeroByte(uint64_t x)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(x) / 8;
    else
        return std::countl_zero(x) / 8;
}

// Marks the bytes of w whose class is the escape class.
uint64_t EscapeBytes(uint64_t w, uint64_t escapeBits) { return ZeroBytes((w & CLASS_BITS) ^ escapeBits); }

// The least used class; ties go to the lowest class. Four tables keep the
// counting loop free of store-to-load stalls on runs of one class.
int ChooseEscapeClass(const uint8_t* input, size_t length)
{
    uint64_t counts[4][RLE_CLASS_COUNT] = {};
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        counts[0][ByteClass(input[i])]++;
        counts[1][ByteClass(input[i + 1])]++;
        counts[2][ByteClass(input[i + 2])]++;
        counts[3][ByteClass(input[i + 3])]++;
    }
    for (; i < length; i++)
        counts[0][ByteClass(input[i])]++;
    int best = 0;
    uint64_t bestCount = UINT64_MAX;
    for (int c = 0; c < RLE_CLASS_COUNT; c++) {
        uint64_t total = counts[0][c] + counts[1][c] + counts[2][c] + counts[3][c];
        if (total < bestCount) {
            best = c;
            bestCount = total;
        }
    }
    return best;
}

// Index of the first byte after i that differs from input[i], or length.
size_t RunEnd(const uint8_t* input, size_t i, size_t length)
{
    const uint64_t pattern = Broadcast(input[i]);
    size_t j = i + 1;
    for (; j + WORD <= length; j += WORD) {
        uint64_t diff = LoadWord(input + j) ^ pattern;
        if (diff)
            return j + FirstNonzeroByte(diff);
    }
    while (j < length && input[j] == input[i])
        j++;
    return j;
}

// Collects code bytes; the size-only pass counts them without a buffer.
template <bool Write>
struct CodeSink {
    uint8_t* out;
    size_t pos;

    void Put(uint8_t b)
    {
        if constexpr (Write)
            out[pos] = b;
        pos++;
    }
    void PutPair(int escape, int count, uint8_t value)
    {
        Put(static_cast<uint8_t>(escape * 32 + count));
        Put(value);
    }
};

// A run of `count` (0 to 31) bytes of `value`: a pair when it is longer than
// one byte or its byte would read as an escape, a literal when single.
template <bool Write>
void EmitRun(CodeSink<Write>& sink, int escape, uint8_t value, int count)
{
    if (count > 1 || ByteClass(value) == escape)
        sink.PutPair(escape, count, value);
    else if (count == 1)
        sink.Put(value);
}

// A maximal run of equal bytes, split into pairs of 31 with the rest last.
template <bool Write>
void EmitLongRun(CodeSink<Write>& sink, int escape, uint8_t value, size_t count)
{
    size_t full = (count - 1) / RLE_MAX_RUN;
    for (size_t f = 0; f < full; f++)
        sink.PutPair(escape, RLE_MAX_RUN, value);
    EmitRun(sink, escape, value, static_cast<int>(count - full * RLE_MAX_RUN));
}

void PutInt32(uint8_t* p, uint32_t v)
{
    for (int b = 0; b < 4; b++)
        p[b] = static_cast<uint8_t>(v >> (8 * b));
}

// Walks the input run by run. The encoder's run starts as (0, 0), so input
// not opening with a zero byte first flushes that empty run.
template <bool Write>
size_t EncodeCodes(const uint8_t* input, uint8_t* codes, size_t length, int escape)
{
    CodeSink<Write> sink{codes, 0};
    if (length == 0 || input[0] != 0)
        EmitRun(sink, escape, 0, 0);
    const uint64_t escapeBits = Broadcast(static_cast<uint8_t>(escape << RLE_CLASS_SHIFT));
    size_t i = 0;
    while (i < length) {
        // Literal stretch: bytes that differ from their successor and are
        // not of the escape class pass through unchanged.
        if (i + WORD + 1 <= length) {
            uint64_t w = LoadWord(input + i);
            uint64_t marks = ZeroBytes(w ^ LoadWord(input + i + 1)) | EscapeBytes(w, escapeBits);
            int plain = marks ? FirstNonzeroByte(marks) : WORD;
            if (plain == WORD) {
                if constexpr (Write)
                    std::memcpy(codes + sink.pos, &w, WORD);
                sink.pos += WORD;
                i += WORD;
                continue;
            }
            for (int k = 0; k < plain; k++)
                sink.Put(input[i + k]);
            i += plain;
        }
        size_t end = RunEnd(input, i, length);
        EmitLongRun(sink, escape, input[i], end - i);
        i = end;
    }
    return sink.pos;
}

}  // namespace

size_t RleCompress(const uint8_t* input, uint8_t* output, size_t length, bool write)
{
    const int escape = ChooseEscapeClass(input, length);
    size_t codes;
    if (write) {
        output[0] = static_cast<uint8_t>(escape);
        output[1] = RLE_FORMAT;
        PutInt32(output + 2, static_cast<uint32_t>(length));
        codes = EncodeCodes<true>(input, output + RLE_HEADER_SIZE, length, escape);
        output[RLE_HEADER_SIZE + codes] = RLE_TERMINATOR;
    } else {
        codes = EncodeCodes<false>(input, nullptr, length, escape);
    }
    return RLE_HEADER_SIZE + codes + 1;
}

size_t RleExpand(const uint8_t* block, uint8_t* output, size_t blockLength, bool write)
{
    if (blockLength < RLE_HEADER_SIZE || block[0] >= RLE_CLASS_COUNT || block[1] != RLE_FORMAT)
        return 0;
    const int32_t declared = static_cast<int32_t>(block[2] | block[3] << 8 | block[4] << 16 |
                                                  static_cast<uint32_t>(block[5]) << 24);
    if (declared < 0)
        return 0;
    const size_t n = static_cast<size_t>(declared);
    if (!write)
        return n;

    const int escape = block[0];
    const uint64_t escapeBits = Broadcast(static_cast<uint8_t>(escape << RLE_CLASS_SHIFT));
    size_t pos = RLE_HEADER_SIZE;
    size_t produced = 0;
    while (produced < n) {
        if (pos >= blockLength)
            return 0;
        const uint8_t code = block[pos];
        if (ByteClass(code) == escape) {
            if (pos + 1 >= blockLength)
                return 0;
            const size_t count = code & RLE_MAX_RUN;
            if (count > n - produced)
                return 0;
            // A fixed-size fill is cheaper than a sized one; bytes past the
            // run are overwritten by what follows and stay inside n.
            if (n - produced >= RLE_MAX_RUN + 1)
                std::memset(output + produced, block[pos + 1], RLE_MAX_RUN + 1);
            else
                std::memset(output + produced, block[pos + 1], count);
            produced += count;
            pos += 2;
        } else if (pos + WORD <= blockLength && n - produced >= WORD) {
            uint64_t w = LoadWord(block + pos);
            uint64_t marks = EscapeBytes(w, escapeBits);
            size_t plain = marks ? FirstNonzeroByte(marks) : WORD;
            std::memcpy(output + produced, &w, WORD);
            produced += plain;
            pos += plain;
        } else {
            output[produced++] = code;
            pos++;
        }
    }
    if (pos >= blockLength || block[pos] != RLE_TERMINATOR)
        return 0;
    return n;
}
