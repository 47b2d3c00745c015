/*
 * Shows message boxes with texts from the string table or the caller, and lets the user confirm or
 * withdraw a cancel.
 */
#include "messages.h"

#include <string>

#include "host/hostsystem.h"
#include "plugin.h"
#include "resources.h"

namespace {

const char* const CANCEL_QUESTION = "Really Cancel";
const char* const CANCEL_TITLE = "Question";

std::string StringOrEmpty(const char* text)
{
    // GetString may return null, from which a std::string must not be built.
    return text ? text : "";
}

} // namespace

int ShowResourceMessage(int textId, int titleId, UINT type)
{
    std::string text = StringOrEmpty(GetString(textId));
    std::string title = StringOrEmpty(GetString(titleId));
    return MessageBox(GetActiveWindow(), text.c_str(), title.c_str(), type);
}

int ShowTextureError(const char* text)
{
    std::string title = StringOrEmpty(GetString(IDS_MESSAGE_TITLE));
    return MessageBox(GetActiveWindow(), text, title.c_str(), MB_OK);
}

int CheckCancel(Interface* ip, int percent)
{
    ip->ProgressUpdate(percent, TRUE, nullptr);
    if (!ip->GetCancel())
        return 1;
    int answer =
        MessageBox(ip->GetMAXHWnd(), CANCEL_QUESTION, CANCEL_TITLE, MB_ICONQUESTION | MB_YESNO);
    if (answer == IDYES)
        return 0;
    // Lowers the flag so that the next progress report does not ask again.
    if (answer == IDNO)
        ip->SetCancel(FALSE);
    return 1;
}
