/*
 * Routes the process-wide desktop calls to one installed HostSystem and supplies file times from
 * the file system. The free functions look at the shared pointer on every call, so a newly
 * installed system takes effect at once. The pointer is not owned: replacing it deletes nothing,
 * and the system must outlive its installation. File times travel from statx through ToFileTime
 * into the two-word form that CompareFileTime joins again.
 */
#include "hostsystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

namespace {

// The desktop of the process, as on the platform it stands for: one per
// process, set by the host before it loads plug-ins.
HostSystem* installedSystem = nullptr;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t EPOCH_DIFFERENCE_SECONDS = 11644473600LL;
constexpr int64_t FILETIME_UNITS_PER_SECOND = 10000000LL;
constexpr int64_t NANOSECONDS_PER_UNIT = 100;

FILETIME ToFileTime(int64_t seconds, int64_t nanoseconds)
{
    // Shifts the epoch before scaling, and drops the remainder below 100 ns. Second 0 with 250 ns
    // gives 116444736000000000 + 2 units.
    uint64_t units =
        static_cast<uint64_t>((seconds + EPOCH_DIFFERENCE_SECONDS) * FILETIME_UNITS_PER_SECOND +
                              nanoseconds / NANOSECONDS_PER_UNIT);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(units >> 32);
    return ft;
}

uint64_t FileTimeUnits(const FILETIME* ft)
{
    // The high word is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
}

// Any non-null handle other than INVALID_HANDLE_VALUE: a search holds no
// resources here.
HANDLE const FOUND_FILE_HANDLE = reinterpret_cast<HANDLE>(1);

} // namespace

bool HostSystem::GetFileTimes(const char* path, FILETIME* created, FILETIME* written)
{
    // Calls the free function that never consults the installed system, so this default cannot
    // loop back into itself.
    return ReadFileTimes(path, created, written);
}

HostSystem* SetHostSystem(HostSystem* system)
{
    HostSystem* previous = installedSystem;
    installedSystem = system;
    return previous;
}

HostSystem* GetHostSystem()
{
    return installedSystem;
}

bool ReadFileTimes(const char* path, FILETIME* created, FILETIME* written)
{
    struct statx sx;
    // A relative path resolves against the working directory, and symbolic links are followed. Any
    // failure of the call, not just a missing file, returns false with both outputs untouched.
    if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return false;
    FILETIME modified = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    if (written)
        *written = modified;
    // The returned mask tells whether a birth time was really supplied, since asking for one does
    // not guarantee it.
    if (created)
        *created = (sx.stx_mask & STATX_BTIME)
                       ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                       : modified;
    return true;
}

HWND GetActiveWindow()
{
    return installedSystem ? installedSystem->GetActiveWindow() : nullptr;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    // The 0 returned without a system matches none of the button codes.
    return installedSystem ? installedSystem->MessageBox(owner, text, caption, type) : 0;
}

void InitCommonControls()
{
    if (installedSystem)
        installedSystem->InitCommonControls();
}

void InitCustomControls(HINSTANCE module)
{
    if (installedSystem)
        installedSystem->InitCustomControls(module);
}

void OutputDebugString(const char* text)
{
    if (installedSystem)
        installedSystem->OutputDebugString(text);
}

void assert1(int line, const char* file)
{
    if (installedSystem)
        installedSystem->Assert(line, file);
}

HANDLE FindFirstFile(const char* name, WIN32_FIND_DATA* data)
{
    WIN32_FIND_DATA found;
    // Unlike the forwarders above, this still works with no system installed, by reading the file
    // system directly.
    bool exists =
        installedSystem
            ? installedSystem->GetFileTimes(name, &found.ftCreationTime, &found.ftLastWriteTime)
            : ReadFileTimes(name, &found.ftCreationTime, &found.ftLastWriteTime);
    if (!exists)
        return INVALID_HANDLE_VALUE;
    // The caller's data is written only on success, and may be null for a plain existence test.
    if (data)
        *data = found;
    return FOUND_FILE_HANDLE;
}

BOOL FindClose(HANDLE handle)
{
    return handle != INVALID_HANDLE_VALUE;
}

int CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // Joining the words lets the high one dominate: high 1, low 0 is later than high 0, low
    // 0xFFFFFFFF.
    uint64_t ua = FileTimeUnits(a), ub = FileTimeUnits(b);
    return ua < ub ? -1 : (ua > ub ? 1 : 0);
}
