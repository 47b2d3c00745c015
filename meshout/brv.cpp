#include "brv.h"

const char* SceneTextExporter::Ext(int n) { return n == 0 ? "BRV" : ""; }

const char* SceneTextExporter::LongDesc() { return "Tarnel BRV Data File"; }

const char* SceneTextExporter::ShortDesc() { return "Borvane"; }

int SceneTextExporter::DoExport(const char*, ExpInterface*, Interface*) { return IMPEXP_FAIL; }
