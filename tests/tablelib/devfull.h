// Tests that write to /dev/full run only where it is the character device
// that refuses every write: elsewhere opening it for writing creates a
// plain file, and every later run of those tests would then fail.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

inline bool DevFullIsACharacterDevice()
{
    struct stat info {};
    return stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode);
}

#define SKIP_WITHOUT_DEV_FULL()                                                                    \
    do {                                                                                           \
        if (!DevFullIsACharacterDevice())                                                          \
            GTEST_SKIP() << "/dev/full is not a character device on this machine; writing to "     \
                            "it would create a plain file";                                        \
    } while (0)
