// The desktop side of the host process: windows and message boxes, control
// initialisation, debugger output, file creation times, the bitmap manager
// and the host's assertion. A host installs one HostSystem for the process;
// the free functions below forward to it, and do nothing (or report
// failure) while none is installed.
#pragma once

#include "hosttypes.h"

class BitmapManager;

// Message box styles and answers.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A point in time as 100-nanosecond units since 1601, split in two words.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// What a file search finds about a file.
struct WIN32_FIND_DATA {
    FILETIME ftCreationTime;
    FILETIME ftLastWriteTime;
};

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);

class HostSystem {
public:
    virtual ~HostSystem() = default;
    virtual HWND GetActiveWindow() = 0;
    // Shows a modal box and returns the button chosen (IDOK, IDYES, IDNO).
    virtual int MessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
    virtual void InitCommonControls() = 0;
    virtual void InitCustomControls(HINSTANCE module) = 0;
    virtual void OutputDebugString(const char* text) = 0;
    // The host's failed-assertion report.
    virtual void Assert(int line, const char* file) = 0;
    virtual BitmapManager* GetBitmapManager() = 0;
    // Creation and last-write times of a file; false when it does not
    // exist. The default reads the file system.
    virtual bool GetFileTimes(const char* path, FILETIME* created, FILETIME* written);
};

// Installs the process's host system (null: none); returns the previous one.
HostSystem* SetHostSystem(HostSystem* system);
HostSystem* GetHostSystem();

// Reads the file system: the birth time where the file system keeps one,
// otherwise the last modification time, as creation time.
bool ReadFileTimes(const char* path, FILETIME* created, FILETIME* written);

HWND GetActiveWindow();
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
void InitCommonControls();
void InitCustomControls(HINSTANCE module);
void OutputDebugString(const char* text);
void assert1(int line, const char* file);
// Finds the file of that exact name; INVALID_HANDLE_VALUE when it does not
// exist. Close a found handle with FindClose.
HANDLE FindFirstFile(const char* name, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE handle);
// -1, 0 or 1 as a is earlier than, equal to or later than b.
int CompareFileTime(const FILETIME* a, const FILETIME* b);
