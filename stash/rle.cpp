#include "rle.h"

#include "littleendian.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr int WORD = 8;
// The fast loops look at the data in windows of 64 bytes, one mask bit each.
constexpr size_t WINDOW = 64;
constexpr size_t WINDOW_END = WINDOW - 1; // bit 63 also serves as a sentinel
constexpr uint64_t SENTINEL = 1ull << WINDOW_END;
constexpr size_t CHUNK = 16;             // literals are copied 16 bytes at a time
constexpr size_t FILL = RLE_MAX_RUN + 1; // a run is filled as 32 bytes
// Input the encoder's fast loop leaves to the careful one: its reads stay
// inside the input, and the codes still to come (at least one per 31 input
// bytes) leave room for the bytes its chunked copies write past a stretch.
constexpr size_t ENCODE_MARGIN = 4096;
// Room the decoder's fast loop needs: a window plus a chunk of codes, and
// the most a window can produce (63 literals, 32 runs of 31) with its
// chunked copies and fills.
constexpr size_t DECODE_BLOCK_MARGIN = 2 * WINDOW;
constexpr size_t DECODE_OUTPUT_MARGIN = 2048;

int ByteClass(uint8_t b)
{
    return b >> RLE_CLASS_SHIFT;
}

uint64_t Broadcast(uint8_t b)
{
    return ONES * b;
}

uint64_t LoadWord(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, WORD);
    return w;
}

// Memory index of the first nonzero byte of a nonzero word.
int FirstNonzeroByte(uint64_t x)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(x) / 8;
    else
        return std::countl_zero(x) / 8;
}

// Index of the lowest set bit of a word known to be nonzero (the sentinel
// sees to that), which spares the zero test of std::countr_zero.
size_t LowestSetBit(uint64_t nonzero)
{
    return static_cast<size_t>(__builtin_ctzll(nonzero));
}

// Bit t is set when byte t of the 64 bytes at p has the escape class.
uint64_t EscapeMask(const uint8_t* p, int escape)
{
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i classBits = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i escapeBits = _mm_set1_epi8(static_cast<char>(escape << RLE_CLASS_SHIFT));
    for (size_t k = 0; k < WINDOW / CHUNK; k++) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + CHUNK * k));
        uint32_t bits =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, classBits), escapeBits));
        mask |= static_cast<uint64_t>(bits) << (CHUNK * k);
    }
#else
    for (size_t t = 0; t < WINDOW; t++)
        mask |= static_cast<uint64_t>(ByteClass(p[t]) == escape) << t;
#endif
    return mask;
}

// Bit t is set when byte t of the bytes at p equals byte t + 1 (65 are read).
uint64_t EqualNextMask(const uint8_t* p)
{
    uint64_t mask = 0;
#if defined(__SSE2__)
    for (size_t k = 0; k < WINDOW / CHUNK; k++) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + CHUNK * k));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + CHUNK * k + 1));
        uint32_t bits = _mm_movemask_epi8(_mm_cmpeq_epi8(here, next));
        mask |= static_cast<uint64_t>(bits) << (CHUNK * k);
    }
#else
    for (size_t t = 0; t < WINDOW; t++)
        mask |= static_cast<uint64_t>(p[t] == p[t + 1]) << t;
#endif
    return mask;
}

// Copies in whole chunks, at least one: up to 16 bytes past `count` are
// written (and read), which the callers' margins allow for. The first
// chunk goes unconditionally, so short stretches cost no branch.
void CopyChunks(uint8_t* to, const uint8_t* from, size_t count)
{
    std::memcpy(to, from, CHUNK);
    for (size_t t = CHUNK; t < count; t += CHUNK)
        std::memcpy(to + t, from + t, CHUNK);
}

// Counts the bytes of each class. With SSE2 each class keeps sixteen byte
// counters, summed before they can wrap.
void CountClasses(const uint8_t* input, size_t length, uint64_t* counts)
{
    size_t i = 0;
#if defined(__SSE2__)
    constexpr size_t MAX_STEPS = 255; // a byte counter takes 255 steps
    const __m128i classBits = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i zero = _mm_setzero_si128();
    while (length - i >= CHUNK) {
        __m128i counters[RLE_CLASS_COUNT];
        for (__m128i& c : counters)
            c = zero;
        for (size_t step = 0; step < MAX_STEPS && length - i >= CHUNK; step++, i += CHUNK) {
            const __m128i classes = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i)), classBits);
            for (int c = 0; c < RLE_CLASS_COUNT; c++)
                counters[c] = _mm_sub_epi8(
                    counters[c],
                    _mm_cmpeq_epi8(
                        classes, _mm_set1_epi8(static_cast<char>(c << RLE_CLASS_SHIFT))));
        }
        for (int c = 0; c < RLE_CLASS_COUNT; c++) {
            const __m128i sums = _mm_sad_epu8(counters[c], zero);
            counts[c] += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        }
    }
#endif
    for (; i < length; i++)
        counts[ByteClass(input[i])]++;
}

// The least used class; ties go to the lowest class.
int ChooseEscapeClass(const uint8_t* input, size_t length)
{
    uint64_t counts[RLE_CLASS_COUNT] = {};
    CountClasses(input, length, counts);
    int best = 0;
    for (int c = 1; c < RLE_CLASS_COUNT; c++)
        if (counts[c] < counts[best])
            best = c;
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
    for (; count > RLE_MAX_RUN; count -= RLE_MAX_RUN)
        sink.PutPair(escape, RLE_MAX_RUN, value);
    EmitRun(sink, escape, value, static_cast<int>(count));
}

// One window of the encoder's fast loop: stretches of literals (bytes that
// differ from the next and are not of the escape class) pass in chunks,
// each stop is a run or a lone escape byte. Returns the bytes consumed; it
// stops on a run start at or after the window's last byte.
template <bool Write>
size_t EncodeWindow(CodeSink<Write>& sink, const uint8_t* input, size_t at, size_t length,
                    int escape)
{
    const uint8_t* window = input + at;
    const uint64_t equal = EqualNextMask(window);
    const uint64_t stops = equal | EscapeMask(window, escape) | SENTINEL;
    size_t off = 0;
    for (;;) {
        const size_t literals = LowestSetBit(stops >> off);
        if constexpr (Write)
            CopyChunks(sink.out + sink.pos, window + off, literals);
        sink.pos += literals;
        off += literals;
        if (off >= WINDOW_END)
            return off;
        const size_t run = 1 + std::countr_zero(~equal >> off);
        if (off + run > WINDOW) { // the run may go on past the window
            const size_t end = RunEnd(input, at + off, length);
            EmitLongRun(sink, escape, window[off], end - at - off);
            return end - at;
        }
        // Every stop inside the window is a pair: a run, or a lone escape byte.
        if (run <= RLE_MAX_RUN)
            sink.PutPair(escape, static_cast<int>(run), window[off]);
        else
            EmitLongRun(sink, escape, window[off], run);
        off += run;
        if (off >= WINDOW_END)
            return off;
    }
}

// Walks the input run by run. The encoder's run starts as (0, 0), so input
// not opening with a zero byte first flushes that empty run.
template <bool Write>
size_t EncodeCodes(const uint8_t* input, uint8_t* codes, size_t length, int escape)
{
    CodeSink<Write> sink{codes, 0};
    if (length == 0 || input[0] != 0)
        EmitRun(sink, escape, 0, 0);
    size_t i = 0;
    while (length - i >= ENCODE_MARGIN)
        i += EncodeWindow(sink, input, i, length, escape);
    while (i < length) {
        const size_t end = RunEnd(input, i, length);
        EmitLongRun(sink, escape, input[i], end - i);
        i = end;
    }
    return sink.pos;
}

// One window of the decoder's fast loop: literals up to the next escape
// byte go in chunks, each pair is filled as 32 bytes of which its count
// stay. Returns the code bytes consumed and adds to `produced`.
size_t DecodeWindow(const uint8_t* window, int escape, uint8_t* output, size_t& produced)
{
    const uint64_t escapes = EscapeMask(window, escape) | SENTINEL;
    size_t off = 0;
    for (;;) {
        const size_t literals = LowestSetBit(escapes >> off);
        CopyChunks(output + produced, window + off, literals);
        produced += literals;
        off += literals;
        if (off >= WINDOW_END)
            return off;
        std::memset(output + produced, window[off + 1], FILL);
        produced += window[off] & RLE_MAX_RUN;
        off += 2;
        if (off >= WINDOW_END)
            return off;
    }
}

} // namespace

size_t RleCompress(const uint8_t* input, uint8_t* output, size_t length, bool write)
{
    const int escape = ChooseEscapeClass(input, length);
    size_t codes;
    if (write) {
        output[0] = static_cast<uint8_t>(escape);
        output[1] = RLE_FORMAT;
        PutInt32(output + 2, static_cast<int32_t>(length));
        codes = EncodeCodes<true>(input, output + RLE_HEADER_SIZE, length, escape);
        output[RLE_HEADER_SIZE + codes] = RLE_TERMINATOR;
    } else {
        codes = EncodeCodes<false>(input, nullptr, length, escape);
    }
    return RLE_HEADER_SIZE + codes + 1;
}

size_t RleBound(size_t length)
{
    return RLE_HEADER_SIZE + 2 + length + length / RLE_CLASS_COUNT + 1;
}

size_t RleExpand(const uint8_t* block, uint8_t* output, size_t blockLength, bool write)
{
    if (blockLength < RLE_HEADER_SIZE || block[0] >= RLE_CLASS_COUNT || block[1] != RLE_FORMAT)
        return 0;
    const int32_t declared = GetInt32(block + 2);
    if (declared < 0)
        return 0;
    const size_t n = static_cast<size_t>(declared);
    if (!write)
        return n;

    const int escape = block[0];
    size_t pos = RLE_HEADER_SIZE;
    size_t produced = 0;
    while (blockLength - pos >= DECODE_BLOCK_MARGIN && n - produced >= DECODE_OUTPUT_MARGIN)
        pos += DecodeWindow(block + pos, escape, output, produced);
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
            std::memset(output + produced, block[pos + 1], count);
            produced += count;
            pos += 2;
        } else {
            output[produced++] = code;
            pos++;
        }
    }
    if (pos >= blockLength || block[pos] != RLE_TERMINATOR)
        return 0;
    return n;
}
