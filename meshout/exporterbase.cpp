#include "exporterbase.h"

namespace {

// The progress display runs this while the export works on the main thread.
DWORD ProgressThreadNoOp(void*)
{
    return 0;
}

} // namespace

const char* ExporterBase::AuthorName()
{
    return "Ostrane toolchain";
}

const char* ExporterBase::CopyrightMessage()
{
    return "Copyright (c) 1999 the Ostrane toolchain";
}

int RunExport(Interface* ip, const char* title, const std::function<int()>& body)
{
    ip->ProgressStart(title, TRUE, ProgressThreadNoOp, nullptr);
    int result = body();
    ip->ProgressEnd();
    return result == EXPORT_FAILED ? HOST_EXPORT_FAILED : HOST_EXPORT_SUCCEEDED;
}
