// Checked reads, writes and buffers: every failure ends the run through
// PackError with the message stash has always used for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A reusable byte buffer that only grows, so walking many files does not
// allocate (and clear) memory for each of them.
struct ByteBuffer {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
};

// Makes room for `size` bytes; "SafeMalloc on \"<what>\"" when memory runs out.
uint8_t* ReserveBuffer(ByteBuffer& buffer, size_t size, const char* what);

// Writes all bytes or fails with "SafeWrite error".
void WriteBytes(FILE* file, const void* data, size_t size);

// Reads exactly `size` bytes or fails with "SafeRead error".
void ReadBytes(FILE* file, void* data, size_t size);

// Moves to an absolute position of a file being read ("SafeRead error").
void SeekForRead(FILE* file, int64_t position);

// Reads the whole file of `size` bytes into the buffer: "Unable to scan" with
// `shownName` when it cannot be opened, "SafeRead error" when it is short.
uint8_t* ReadWholeFile(ByteBuffer& buffer, const std::string& path, size_t size,
                       const std::string& shownName);
