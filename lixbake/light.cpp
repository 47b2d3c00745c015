#include "pipeline.h"

// The lighting pass is not built yet: faces keep no light map.
void LightWorld(World&, TR_BinaryTable*) {}
