#include "tri.h"

#include <cstdio>

#include "collect.h"
#include "host/hostsystem.h"
#include "messages.h"
#include "pathnames.h"
#include "resources.h"
#include "textformat.h"

namespace {

const char* const TRI_PROGRESS_TITLE = "Exporting TRI file";
const char* const TRI_FILE_HEADER = "Tolva Triangles\nVersion 1\n";
// The key text carries its double quotes, as designers write it.
const char* const ACTORTYPE_KEY = "\"actortype\"";
// A pivot exactly at the origin is written as this point instead.
constexpr float ZERO_ORIGIN_STANDIN = 0.001f;

// Closes the file before removing it, since Windows does not delete a file opened this way while
// it is still open. Pass null when the stream has already been closed.
int WriteErrorExit(FILE* file, const std::string& fileName)
{
    ShowResourceMessage(IDS_WRITE_ERROR, IDS_MESSAGE_TITLE, MB_OK);
    if (file)
        fclose(file);
    remove(fileName.c_str());
    return EXPORT_FAILED;
}

Point3 BlockOrigin(const Matrix3& nodeTM)
{
    Point3 origin = nodeTM.GetTrans();
    // Only an exact zero in all three coordinates is replaced; (0, 0, 5) is written unchanged.
    if (origin.x == 0.0f && origin.y == 0.0f && origin.z == 0.0f)
        origin = Point3(ZERO_ORIGIN_STANDIN, ZERO_ORIGIN_STANDIN, ZERO_ORIGIN_STANDIN);
    return origin;
}

// The block of one mesh; false when its first line cannot be written (the
// other lines are written without looking at the result).
bool WriteMeshBlock(FILE* file, INode* node, const Mesh& mesh, const Matrix3& nodeTM, int base,
                    TimeValue t)
{
    Point3 origin = BlockOrigin(nodeTM);
    Matrix3 objTM = node->GetObjectTM(t);
    if (fprintf(file, "\nvertices %u\nfaces %u\n", static_cast<unsigned>(mesh.numVerts),
                static_cast<unsigned>(mesh.numFaces)) < 0)
        return false;
    fprintf(file, "origin %f %f %f\n", origin.x, origin.y, origin.z);
    for (int v = 0; v < mesh.numVerts; ++v) {
        Point3 p = mesh.verts[v] * objTM;
        fprintf(file, "vertex %.3f      %.3f      %.3f\n", p.x, p.y, p.z);
    }
    for (int f = 0; f < mesh.numFaces; ++f) {
        const Face& face = mesh.faces[f];
        fprintf(file, "face  ( %d %d %d )\n", static_cast<int>(face.v[0]) + base,
                static_cast<int>(face.v[1]) + base, static_cast<int>(face.v[2]) + base);
    }
    return true;
}

} // namespace

const char* TriangleExporter::Ext(int n)
{
    return n == 0 ? "TTR" : "";
}

const char* TriangleExporter::LongDesc()
{
    return "Tolva Triangle Data File";
}

const char* TriangleExporter::ShortDesc()
{
    return "Tolva";
}

int TriangleExporter::DoExport(const char* name, ExpInterface* ei, Interface* ip)
{
    return RunExport(ip, TRI_PROGRESS_TITLE, [&] { return ExportTriangleFrames(name, ei, ip); });
}

int ExportTriangleFrames(const char* name, ExpInterface* ei, Interface* ip)
{
    Interval range = ip->GetAnimRange();
    TimeValue step = GetTicksPerFrame();
    int result = EXPORT_DONE;
    int frame = 0;
    // The end of the range is included: a range of 0 to 320 with a step of 160 gives three files,
    // numbered 0 to 2. Numbering starts at 0 whatever the first time is.
    for (TimeValue t = range.Start(); t <= range.End(); t += step) {
        // Has to come before the export call, which takes its time from the host and not from a
        // parameter.
        ip->SetTime(t, TRUE);
        result = ExportTriangleFrame(MakeFrameFileName(name, frame), ei, ip);
        if (result <= 0)
            break;
        ++frame;
    }
    return result;
}

std::string MakeFrameFileName(const std::string& name, int frame)
{
    size_t dot = FindExtensionDot(name, 1);
    size_t cut = dot == std::string::npos ? FileNameStart(name) : dot;
    // Frame 7 of "walk.ttr" becomes "walk007.ttr". Three digits are a minimum, so frame 1000 gives
    // "walk1000.ttr".
    return name.substr(0, cut) + FormatText("%03d.ttr", frame);
}

int ExportTriangleFrame(const std::string& fileName, ExpInterface* ei, Interface* ip)
{
    TimeValue t = ip->GetTime();
    ExportNodeCollector collector(ei->theScene, t, ip);
    if (collector.count == 0) {
        ShowResourceMessage(IDS_NO_DATA, IDS_MESSAGE_TITLE, MB_OK);
        return EXPORT_DONE;
    }
    FILE* file = fopen(fileName.c_str(), "w");
    if (!file) {
        ShowResourceMessage(IDS_CANT_CREATE, IDS_MESSAGE_TITLE, MB_OK);
        return EXPORT_FAILED;
    }
    if (fputs(TRI_FILE_HEADER, file) < 0)
        return WriteErrorExit(file, fileName);
    int vertexTotal = 0;
    int base = 1;
    int i = 0;
    for (ExportNodeEntry* entry = collector.head; entry; entry = entry->next, ++i) {
        TriObject* tri = ConvertToTriObject(entry->object, t);
        // The mere presence of the key keeps a mesh out of the file; its value isn't read.
        if (tri && !entry->node->UserPropExists(ACTORTYPE_KEY)) {
            Matrix3 nodeTM = entry->node->GetNodeTM(t);
            if (tri->mesh.numFaces == 0) {
                ReleaseTriObject(tri, entry->object);
                // Nothing was written for this mesh, so the base stays valid; the step also skips
                // the progress check.
                continue;
            }
            if (!WriteMeshBlock(file, entry->node, tri->mesh, nodeTM, base, t)) {
                ReleaseTriObject(tri, entry->object);
                return WriteErrorExit(file, fileName);
            }
            vertexTotal += tri->mesh.numVerts;
        }
        ReleaseTriObject(tri, entry->object);
        // The next block starts one past all vertices written so far: after a mesh of 8 the base
        // is 9. Nodes without a block leave it unchanged.
        base = vertexTotal + 1;
        if (!CheckCancel(ip, 100 * i / collector.count)) {
            fclose(file);
            return EXPORT_CANCELLED;
        }
    }
    // Buffered output may reach the disk only at this point, so a failed close counts as a write
    // error. The stream can't be used after fclose even if it fails, hence the null.
    if (fclose(file) != 0)
        return WriteErrorExit(nullptr, fileName);
    return EXPORT_DONE;
}
