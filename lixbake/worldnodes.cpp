#include "pipeline.h"

// Welding into world nodes is not built yet.
void BuildWorldNodes(World&) {}
