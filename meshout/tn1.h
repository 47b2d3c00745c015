// World table export: the scene as a TN1 table file with a header entity,
// one entity with vertex and face tables per world mesh, and key-value
// entities for lights, cameras, dummies, camera spots and other nodes.
#pragma once

#include <string>

#include "exporterbase.h"
#include "tablelib.h"

class WorldTableExporter : public ExporterBase {
public:
    const char* Ext(int n) override;
    const char* LongDesc() override;
    const char* ShortDesc() override;
    int DoExport(const char* name, ExpInterface* ei, Interface* ip) override;
};

// Builds the whole table model of the scene at the host's time and writes
// it to name: EXPORT_DONE (also when there is nothing to export),
// EXPORT_CANCELLED (nothing written) or EXPORT_FAILED (the file cannot be
// created or written; "Can't create output file" or "Write error on file"
// is shown, and the file holds what it held before).
int ExportWorldTable(const char* name, ExpInterface* ei, Interface* ip);
// The name upper-cased, with every blank, '/' and '#' made '_'.
std::string SanitizeNodeName(const char* name);
// Adds every "key" "value" pair of quoted strings in text to the entity;
// whatever stands between the quoted strings is ignored.
void AddUserPropertyPairs(TR_Entity* entity, const char* text);
// Frees a table model built by the writer, list head included.
void ReleaseTableModel(TR_Entity* list);
