// The application side of a command-line export: runs an exporter over a
// scene read from a file, with the terminal as the desktop. Message boxes
// become lines on standard error, the cancel question is answered no, and
// progress is shown on standard error once an export takes a while.
#pragma once

#include <chrono>
#include <string>

#include "host/bitmapfiles.h"
#include "host/hostsystem.h"
#include "memscene/memscene.h"

// The host's bitmap manager, which names a bitmap it cannot load: the
// exporter's own message does not.
class NamingBitmapManager : public BitmapManager {
public:
    explicit NamingBitmapManager(const std::string& mapFolder) { files_.AddMapPath(mapFolder); }
    Bitmap* Load(BitmapInfo* info, BitmapLoadStatus* status) override;
    BOOL GetFullFilename(BitmapInfo* info) override { return files_.GetFullFilename(info); }

private:
    FileBitmapManager files_;
};

class SceneFileHost : public Interface, public HostSystem {
public:
    // Installs itself as the process's host system until destroyed;
    // bitmaps whose names do not exist are looked for in mapFolder.
    SceneFileHost(MemScene& scene, int lastFrame, const std::string& mapFolder);
    ~SceneFileHost() override;
    SceneFileHost(const SceneFileHost&) = delete;
    SceneFileHost& operator=(const SceneFileHost&) = delete;

    ExpInterface* Exp() { return &exp_; }
    // Message boxes shown that were not warnings about textures.
    int Errors() const { return errors_; }

    // Interface
    void ProgressStart(const char* title, BOOL dispBar, LPTHREAD_START_ROUTINE fn,
                       void* arg) override;
    void ProgressUpdate(int percent, BOOL showPercent, const char* title) override;
    void ProgressEnd() override;
    BOOL GetCancel() override { return cancel_; }
    void SetCancel(BOOL cancel) override { cancel_ = cancel; }
    HWND GetMAXHWnd() override { return nullptr; }
    TimeValue GetTime() override { return time_; }
    void SetTime(TimeValue t, BOOL redraw) override;
    Interval GetAnimRange() override { return range_; }
    INode* GetRootNode() override { return scene_.Root(); }
    Viewport* GetViewport(HWND) override { return &viewport_; }

    // HostSystem
    HWND GetActiveWindow() override { return nullptr; }
    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    void InitCommonControls() override {}
    void InitCustomControls(HINSTANCE) override {}
    void OutputDebugString(const char*) override {}
    void Assert(int line, const char* file) override;
    BitmapManager* GetBitmapManager() override { return &bitmaps_; }

private:
    MemScene& scene_;
    HostSystem* previousSystem_;
    ExpInterface exp_;
    Viewport viewport_;
    NamingBitmapManager bitmaps_;
    Interval range_;
    TimeValue time_ = 0;
    BOOL cancel_ = FALSE;
    int errors_ = 0;
    std::string title_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastFrameShown_;
    int shownPercent_ = -1; // -1 while no progress was shown
    bool byFrames_ = false;
};
