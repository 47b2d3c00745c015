/*
 * Stands in for the desktop application while an exporter runs. The constructor makes the object
 * the current host system and the destructor puts the earlier one back, so nested hosts must end
 * in reverse order. ProgressStart resets the clock and the shown percentage, which ProgressUpdate,
 * SetTime and ProgressEnd then share. MessageBox and Assert raise the count that tells the caller
 * whether the export went well.
 */
#include "scenehost.h"

#include <cstdio>
#include <cstring>

namespace {

// Progress is shown once an export has run this long, in steps of
// kProgressStep percent.
constexpr std::chrono::milliseconds kProgressDelay{1000};
constexpr int kProgressStep = 10;

// What the texture conversion reports without stopping the export.
const char* const kTextureWarnings[] = {
    "Could not load file\n", "Could not save file\n", "Internal Error\n"};

bool IsTextureWarning(const char* text)
{
    for (const char* warning : kTextureWarnings)
        if (strcmp(text, warning) == 0)
            return true;
    return false;
}

std::string OneLine(const char* text)
{
    std::string line = text ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

Bitmap* NamingBitmapManager::Load(BitmapInfo* info, BitmapLoadStatus* status)
{
    Bitmap* bitmap = files_.Load(info, status);
    if (!bitmap)
        fprintf(stderr, "meshout: warning: %s: the bitmap cannot be loaded\n", info->Name());
    return bitmap;
}

SceneFileHost::SceneFileHost(MemScene& scene, int lastFrame, const std::string& mapFolder)
    : scene_(scene), previousSystem_(SetHostSystem(this)), bitmaps_(mapFolder),
      range_(0, lastFrame * GetTicksPerFrame())
{
    exp_.theScene = &scene_;
}

SceneFileHost::~SceneFileHost()
{
    SetHostSystem(previousSystem_);
}

void SceneFileHost::ProgressStart(const char* title, BOOL, LPTHREAD_START_ROUTINE fn, void* arg)
{
    title_ = title ? title : "";
    started_ = std::chrono::steady_clock::now();
    shownPercent_ = -1;
    byFrames_ = false;
    // The work runs here on the calling thread, so it has finished when ProgressStart returns.
    if (fn)
        fn(arg);
}

void SceneFileHost::ProgressUpdate(int percent, BOOL, const char*)
{
    // After 20 was shown, 29 is dropped and 30 passes. Once SetTime has run, percentages stay
    // silent until the next ProgressStart.
    if (byFrames_ || percent < shownPercent_ + kProgressStep ||
        std::chrono::steady_clock::now() - started_ < kProgressDelay)
        return;
    // Rounded down to a whole step: 37 is shown as 30.
    shownPercent_ = percent - percent % kProgressStep;
    fprintf(stderr, "%s: %d%%\n", title_.c_str(), shownPercent_);
}

void SceneFileHost::ProgressEnd()
{
    if (shownPercent_ >= 0)
        fprintf(stderr, "%s: done\n", title_.c_str());
}

void SceneFileHost::SetTime(TimeValue t, BOOL)
{
    time_ = t;
    // Frame by frame (the triangle exporter), the frame number is the
    // progress; the percentages within a frame would repeat themselves.
    byFrames_ = true;
    auto now = std::chrono::steady_clock::now();
    if (now - started_ < kProgressDelay || now - lastFrameShown_ < kProgressDelay)
        return;
    lastFrameShown_ = now;
    // Any value from 0 up makes ProgressEnd print its closing line.
    shownPercent_ = 0;
    fprintf(stderr, "%s: frame %d of %d\n", title_.c_str(), t / GetTicksPerFrame(),
            range_.End() / GetTicksPerFrame());
}

int SceneFileHost::MessageBox(HWND, const char* text, const char* caption, UINT type)
{
    std::string line = OneLine(text);
    // Questions return before the error count, so asking whether to cancel is not an error.
    if (type & MB_YESNO) {
        // Nobody at a terminal raised the cancel flag: go on.
        fprintf(stderr, "meshout: %s: %s? no\n", OneLine(caption).c_str(), line.c_str());
        return IDNO;
    }
    // The comparison needs the raw text, because the known warnings include their newline and
    // OneLine has removed it from line.
    bool warning = text && IsTextureWarning(text);
    if (!warning)
        ++errors_;
    fprintf(stderr, "meshout: %s%s: %s\n", warning ? "warning: " : "", OneLine(caption).c_str(),
            line.c_str());
    return IDOK;
}

void SceneFileHost::Assert(int line, const char* file)
{
    ++errors_;
    fprintf(stderr, "meshout: internal check failed at %s line %d\n", file, line);
}
