/*
 * Turns failed or short file operations into a PackError call, so callers need no return codes to
 * test. ReadWholeFile sizes a reusable buffer through ReserveBuffer and fills it from its own
 * descriptor, while the other functions work on a FILE that the caller opened and keeps.
 */
#include "packio.h"

#include "packerror.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

uint8_t* ReserveBuffer(ByteBuffer& buffer, size_t size, const char* what)
{
    if (size > buffer.capacity || !buffer.data) {
        // The old block is freed before the new one is requested, so its contents and earlier
        // pointers into it are lost. Capacity drops to zero first, which keeps the pair consistent
        // if the allocation fails.
        buffer.data.reset();
        buffer.capacity = 0;
        uint8_t* memory = new (std::nothrow) uint8_t[size > 0 ? size : 1];
        if (!memory)
            PackError("SafeMalloc on \"%s\"", what);
        buffer.data.reset(memory);
        buffer.capacity = size;
    }
    return buffer.data.get();
}

void WriteBytes(FILE* file, const void* data, size_t size)
{
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        PackError("SafeWrite error");
}

void ReadBytes(FILE* file, void* data, size_t size)
{
    if (size > 0 && std::fread(data, 1, size, file) != size)
        PackError("SafeRead error");
}

void SeekForRead(FILE* file, int64_t position)
{
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        PackError("SafeRead error");
}

uint8_t* ReadWholeFile(ByteBuffer& buffer, const std::string& path, size_t size,
                       const std::string& shownName)
{
    uint8_t* data = ReserveBuffer(buffer, size, "input buffer");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        PackError("Unable to scan \"%s\"", shownName.c_str());
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before `size` bytes arrived.
        if (got <= 0) {
            close(fd);
            PackError("SafeRead error");
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    return data;
}
