// lixbake with every shadow ray tested against every earlier caster of its
// light, the reference the culled shadow pass must match byte for byte.
#include "command.h"

int main(int argc, char** argv)
{
    RunSettings settings;
    settings.CullShadowCasters = 0;
    return LixbakeCommand(argc, argv, settings);
}
