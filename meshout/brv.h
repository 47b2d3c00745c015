// Scene text export: the node hierarchy as a brace-structured BRV text with
// materials, textures, triangles with per-corner data, and lights.
#pragma once

#include <ostream>
#include <string>

#include "exporterbase.h"

class SceneTextExporter : public ExporterBase {
public:
    const char* Ext(int n) override;
    const char* LongDesc() override;
    const char* ShortDesc() override;
    int DoExport(const char* name, ExpInterface* ei, Interface* ip) override;
};
