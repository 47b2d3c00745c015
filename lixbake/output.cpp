#include "pipeline.h"

// The lit world output is not built yet: nothing is written.
void WriteLitWorld(World&, const char*, TR_Entity*, TR_BinaryTable*) {}
