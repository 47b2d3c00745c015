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

// What one scene text export carries through its walk.
struct SceneTextContext {
    std::ostream& out;
    Interface* ip;
    TimeValue time;
    int faceCount = 0; // mesh faces visited so far; drives the progress
};

// Writes node and its subtree at depth (the root at 0): 1 to go on, 0 when
// the user cancelled (open blocks then stay open). parent is not used.
int ExportSceneNode(INode* node, INode* parent, int depth, SceneTextContext& context);
// n blanks.
std::string Indent(int n);
// Writes every line of text on its own line indented by n, its leading
// blanks dropped; other characters are copied as they are.
void WriteIndentedText(std::ostream& out, int n, const char* text);
