// Run-length codec of pack method 1: literal bytes pass through, runs and
// bytes of the least used class (top three bits) become two-byte pairs.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int RLE_HEADER_SIZE = 6; // escape class, format byte, int32 length
constexpr uint8_t RLE_FORMAT = 1;
constexpr uint8_t RLE_TERMINATOR = 0x97;
constexpr int RLE_MAX_RUN = 31;    // a pair's count lives in its low five bits
constexpr int RLE_CLASS_SHIFT = 5; // a byte's class is its top three bits
constexpr int RLE_CLASS_COUNT = 8;

// Encodes `length` bytes of `input` as one block and returns the block's
// length. With `write` false nothing is written and `output` may be null;
// with it `output` must hold the length the size-only call returned.
size_t RleCompress(const uint8_t* input, uint8_t* output, size_t length, bool write);

// The longest block `length` input bytes can give: every byte a literal,
// those of the rarest class (at most one in eight) pairs, and the empty
// starting pair. A buffer this long can take the block before its length
// is known.
size_t RleBound(size_t length);

// Without `write`: the uncompressed length from the block's header, 0 when the
// header is invalid. With it: decodes the block into `output` (which must hold
// that length) and returns the length, or 0 when the block is damaged; never
// writes past the length the header gives.
size_t RleExpand(const uint8_t* block, uint8_t* output, size_t blockLength, bool write);
