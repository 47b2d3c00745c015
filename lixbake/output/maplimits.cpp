#include "maplimits.h"

#include <iterator>

#include "lixassert.h"

void WarnMapFormatCount(const char* what, int count)
{
    if (count > kMapFormatMaxRecords)
        LixNotice("lixbake: warning: the level has %d %s, more than the %d that the OBM map "
                  "format's 16-bit fields can number.\n",
                  count, what, kMapFormatMaxRecords);
}

void WarnSplitFaceCount(const World& world, int facesWritten)
{
    // Splitting appends each new face behind the merged ones and lists it in
    // the SubFaces of the face it was cut from, so the faces after merging
    // are the faces less those listed.
    int made = 0;
    for (int f = 0; f < world.NumFaces; f++)
        made += static_cast<int>(
            std::distance(world.Faces[f].SubFaces.begin(), world.Faces[f].SubFaces.end()));
    if (world.NumFaces - made <= kMapFormatMaxRecords)
        WarnMapFormatCount("faces", facesWritten);
}
