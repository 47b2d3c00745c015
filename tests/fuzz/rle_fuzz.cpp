// The pack's run-length blocks. The input is expanded as a stored block
// (size query, then decoding into exactly the size it gives), and it is
// compressed and expanded again, which must give back the input.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rle.h"

namespace {

// Blocks claiming more than this are not decoded: the decoder writes the
// whole claimed length, which only measures memory.
constexpr size_t kLargestExpanded = 1u << 20;

void ExpandStoredBlock(const uint8_t* data, size_t size)
{
    const size_t length = RleExpand(data, nullptr, size, false);
    if (length == 0 || length > kLargestExpanded)
        return;
    std::vector<uint8_t> out(length);
    RleExpand(data, out.data(), size, true);
}

void RoundTrip(const uint8_t* data, size_t size)
{
    const size_t blockLength = RleCompress(data, nullptr, size, false);
    if (blockLength > RleBound(size))
        std::abort();
    std::vector<uint8_t> block(blockLength);
    if (RleCompress(data, block.data(), size, true) != blockLength)
        std::abort();
    std::vector<uint8_t> back(size);
    const size_t expanded = RleExpand(block.data(), back.data(), blockLength, true);
    if (expanded != size || (size > 0 && std::memcmp(back.data(), data, size) != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExpandStoredBlock(data, size);
    RoundTrip(data, size);
    return 0;
}
