/*
 * Plays a scripted host and logs what is asked of it. Construction installs it and destruction
 * puts the previous system back, so nested hosts must be destroyed in reverse order. A scripted
 * progress update raises the cancel flag and queues an answer, which MessageBox later hands out.
 */
#include "memhost.h"

#include <cstring>

namespace {
const char* const CANCEL_QUESTION = "Really Cancel";
}

MemHost::MemHost(MemScene& scene) : scene_(scene), previousSystem_(SetHostSystem(this))
{
    exp_.theScene = &scene_;
}

MemHost::~MemHost()
{
    SetHostSystem(previousSystem_);
}

void MemHost::CancelAtUpdate(int update, int answer)
{
    cancelAnswers_[update] = answer;
}

void MemHost::SetFileCreationTime(const std::string& path, const FILETIME& time)
{
    creationTimes_[path] = time;
}

void MemHost::ProgressStart(const char* title, BOOL, LPTHREAD_START_ROUTINE fn, void* arg)
{
    titles_.push_back(title ? title : "");
    progressOpen_ = true;
    // Runs once, synchronously, before ProgressStart returns; its result is ignored.
    if (fn)
        fn(arg);
}

void MemHost::ProgressUpdate(int percent, BOOL, const char*)
{
    updates_.push_back(percent);
    // The update is already recorded, so the first one looks up key 1.
    auto scripted = cancelAnswers_.find(static_cast<int>(updates_.size()));
    if (scripted != cancelAnswers_.end()) {
        cancel_ = TRUE;
        pendingAnswers_.push_back(scripted->second);
    }
}

void MemHost::ProgressEnd()
{
    progressOpen_ = false;
    ++progressEnds_;
}

void MemHost::SetTime(TimeValue t, BOOL)
{
    time_ = t;
    timesSet_.push_back(t);
}

int MemHost::MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    messages_.push_back(ShownMessage{owner, text ? text : "", caption ? caption : "", type});
    // Only this exact text consumes a queued answer, oldest first; with none queued the reply is
    // IDNO.
    if (text && strcmp(text, CANCEL_QUESTION) == 0) {
        if (pendingAnswers_.empty())
            return IDNO;
        int answer = pendingAnswers_.front();
        pendingAnswers_.erase(pendingAnswers_.begin());
        return answer;
    }
    return IDOK;
}

bool MemHost::GetFileTimes(const char* path, FILETIME* created, FILETIME* written)
{
    // A scripted creation time cannot make a missing file exist, and it leaves the write time
    // alone.
    if (!HostSystem::GetFileTimes(path, created, written))
        return false;
    auto scripted = creationTimes_.find(path);
    if (scripted != creationTimes_.end() && created)
        *created = scripted->second;
    return true;
}
