// Triangle export: one text file per animation frame listing every mesh's
// pivot, world-space vertices and triangles.
#pragma once

#include <string>

#include "exporterbase.h"

class TriangleExporter : public ExporterBase {
public:
    const char* Ext(int n) override;
    const char* LongDesc() override;
    const char* ShortDesc() override;
    int DoExport(const char* name, ExpInterface* ei, Interface* ip) override;
};

// Writes one file per frame of the animation range, moving the host time
// frame by frame; stops at the first frame that fails or is cancelled.
int ExportTriangleFrames(const char* name, ExpInterface* ei, Interface* ip);
// File name of frame number frame: the chosen name's extension replaced by
// the three-digit frame number and ".ttr" (lift.ttr -> lift000.ttr).
std::string MakeFrameFileName(const std::string& name, int frame);
// Writes the frame at the host's current time: EXPORT_DONE (also when
// there is nothing to export), EXPORT_CANCELLED, or EXPORT_FAILED when the
// file cannot be created or written (a file that failed is deleted).
int ExportTriangleFrame(const std::string& fileName, ExpInterface* ei, Interface* ip);
