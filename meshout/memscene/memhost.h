// The in-memory host application: runs exports over a MemScene the way the
// modelling host would, and stands in for the desktop side of the process
// (message boxes, debugger output, control initialisation, file times).
// It records everything the plug-in shows or asks, and answers the cancel
// question as scripted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/bitmapfiles.h"
#include "host/hostsystem.h"
#include "memscene.h"

struct ShownMessage {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

class MemHost : public Interface, public HostSystem {
public:
    // Installs itself as the process's host system until destroyed.
    explicit MemHost(MemScene& scene);
    ~MemHost() override;
    MemHost(const MemHost&) = delete;
    MemHost& operator=(const MemHost&) = delete;

    static HWND MainWindow() { return reinterpret_cast<HWND>(0x1000); }
    static HWND ActiveWindow() { return reinterpret_cast<HWND>(0x2000); }

    ExpInterface* Exp() { return &exp_; }
    FileBitmapManager& Bitmaps() { return bitmaps_; }
    void SetAnimRange(TimeValue start, TimeValue end) { animRange_ = Interval(start, end); }
    // Raises the cancel flag just before progress update number update
    // (1-based) and answers the "Really Cancel" question that follows with
    // answer (IDYES or IDNO).
    void CancelAtUpdate(int update, int answer);
    // Replaces the creation time the host reports for path.
    void SetFileCreationTime(const std::string& path, const FILETIME& time);

    // What the plug-in did.
    const std::vector<ShownMessage>& Messages() const { return messages_; }
    const std::vector<std::string>& DebugOutput() const { return debugOutput_; }
    const std::vector<int>& ProgressUpdates() const { return updates_; }
    const std::vector<std::string>& ProgressTitles() const { return titles_; }
    const std::vector<TimeValue>& TimesSet() const { return timesSet_; }
    const std::vector<std::pair<int, std::string>>& Assertions() const { return assertions_; }
    int ProgressEnds() const { return progressEnds_; }
    bool ProgressOpen() const { return progressOpen_; }
    int CustomControlInits() const { return customControlInits_; }
    int CommonControlInits() const { return commonControlInits_; }

    // Interface
    void ProgressStart(const char* title, BOOL dispBar, LPTHREAD_START_ROUTINE fn,
                       void* arg) override;
    void ProgressUpdate(int percent, BOOL showPercent, const char* title) override;
    void ProgressEnd() override;
    BOOL GetCancel() override { return cancel_; }
    void SetCancel(BOOL cancel) override { cancel_ = cancel; }
    HWND GetMAXHWnd() override { return MainWindow(); }
    TimeValue GetTime() override { return time_; }
    void SetTime(TimeValue t, BOOL redraw) override;
    Interval GetAnimRange() override { return animRange_; }
    INode* GetRootNode() override { return scene_.Root(); }
    Viewport* GetViewport(HWND) override { return &viewport_; }

    // HostSystem
    HWND GetActiveWindow() override { return ActiveWindow(); }
    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    void InitCommonControls() override { ++commonControlInits_; }
    void InitCustomControls(HINSTANCE) override { ++customControlInits_; }
    void OutputDebugString(const char* text) override { debugOutput_.push_back(text); }
    void Assert(int line, const char* file) override { assertions_.emplace_back(line, file); }
    BitmapManager* GetBitmapManager() override { return &bitmaps_; }
    bool GetFileTimes(const char* path, FILETIME* created, FILETIME* written) override;

private:
    MemScene& scene_;
    HostSystem* previousSystem_;
    ExpInterface exp_;
    Viewport viewport_;
    FileBitmapManager bitmaps_;
    Interval animRange_{0, 0};
    TimeValue time_ = 0;
    BOOL cancel_ = FALSE;
    bool progressOpen_ = false;
    int progressEnds_ = 0;
    std::map<int, int> cancelAnswers_; // update number -> answer
    std::vector<int> pendingAnswers_;
    std::map<std::string, FILETIME> creationTimes_;
    std::vector<ShownMessage> messages_;
    std::vector<std::string> debugOutput_;
    std::vector<int> updates_;
    std::vector<std::string> titles_;
    std::vector<TimeValue> timesSet_;
    std::vector<std::pair<int, std::string>> assertions_;
    int customControlInits_ = 0;
    int commonControlInits_ = 0;
};
