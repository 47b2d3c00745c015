// An open file descriptor owned by one object and closed with it, so that a
// PackError unwinding through the code that opened it closes it too.
#pragma once

#include <unistd.h>
#include <utility>

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    // -1 when nothing is open.
    int Get() const { return fd_; }
    // Gives up ownership: the caller closes it.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};
