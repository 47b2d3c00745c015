// What the three exporters share: the fixed texts of the scene export
// interface and the frame of every export run inside the host's progress
// display.
#pragma once

#include <functional>

#include "host/plugapi.h"

// Results of an export run.
constexpr int EXPORT_DONE = 1;      // written, or nothing to export
constexpr int EXPORT_CANCELLED = 0; // the user stopped it
constexpr int EXPORT_FAILED = -1;   // a file could not be created or written

// Version number the exporters report.
constexpr unsigned int EXPORTER_VERSION = 201;

class ExporterBase : public SceneExport {
public:
    int ExtCount() override { return 1; }
    const char* AuthorName() override;
    const char* CopyrightMessage() override;
    const char* OtherMessage1() override { return ""; }
    const char* OtherMessage2() override { return ""; }
    unsigned int Version() override { return EXPORTER_VERSION; }
    void ShowAbout(HWND) override {}
};

// Opens the progress display with title, runs body (which yields one of the
// EXPORT_ results), closes the display and maps the result for the host:
// only a failure reaches it as HOST_EXPORT_FAILED; a cancel is no failure.
int RunExport(Interface* ip, const char* title, const std::function<int()>& body);
