#include "plugin.h"

#include "brv.h"
#include "host/hostsystem.h"
#include "resources.h"
#include "tn1.h"
#include "tri.h"

namespace {

// Library state, set by the entry point.
HINSTANCE hInstance = nullptr;
bool controlsInitialised = false;
// Whether that initialisation reached a host system: the library's entry
// runs when it is loaded, before a host can install its own.
bool controlsReachedHost = false;

// A descriptor of one exporter class E; everything but the names and the
// identifier is the same for the three.
template <class E>
class ExporterClassDesc : public ClassDesc {
public:
    ExporterClassDesc(int classNameId, const char* className, Class_ID id)
        : classNameId_(classNameId), className_(className), id_(id)
    {}
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return static_cast<SceneExport*>(new E); }
    const char* ClassName() override { return className_ ? className_ : GetString(classNameId_); }
    SClass_ID SuperClassID() override { return SCENE_EXPORT_SUPER_CLASS; }
    Class_ID ClassID() override { return id_; }
    const char* Category() override { return GetString(IDS_CATEGORY); }

private:
    int classNameId_; // string id of the name, used when className_ is null
    const char* className_;
    Class_ID id_;
};

ExporterClassDesc<TriangleExporter> TriangleExporterClassDesc(IDS_TRI_CLASS_NAME, nullptr,
                                                              Class_ID(0x1D3F0016, 0x4A0E33DD));
ExporterClassDesc<WorldTableExporter> WorldTableExporterClassDesc(0, "TN1 export",
                                                                  Class_ID(0x45B97379, 0x0B9C357A));
ExporterClassDesc<SceneTextExporter> SceneTextExporterClassDesc(0, "BRV export",
                                                                Class_ID(0x45B9737A, 0x0B9C357B));

ClassDesc* const CLASS_DESCRIPTORS[NUM_EXPORTER_CLASSES] = {
    &TriangleExporterClassDesc,
    &WorldTableExporterClassDesc,
    &SceneTextExporterClassDesc,
};

} // namespace

BOOL DllMain(HINSTANCE hinstDLL, DWORD, void*)
{
    hInstance = hinstDLL;
    if (!controlsInitialised) {
        controlsInitialised = true;
        controlsReachedHost = GetHostSystem() != nullptr;
        InitCustomControls(hInstance);
        InitCommonControls();
    }
    return TRUE;
}

HostSystem* LibSetHostSystem(HostSystem* system)
{
    HostSystem* previous = SetHostSystem(system);
    if (system && controlsInitialised && !controlsReachedHost) {
        controlsReachedHost = true;
        InitCustomControls(hInstance);
        InitCommonControls();
    }
    return previous;
}

const char* GetString(int id)
{
    return LoadResourceString(hInstance, id);
}

const char* LibDescription()
{
    return GetString(IDS_LIB_DESCRIPTION);
}

int LibNumberClasses()
{
    return NUM_EXPORTER_CLASSES;
}

ClassDesc* LibClassDesc(int i)
{
    // Checked here because the index comes from the caller and would otherwise read outside the
    // table.
    if (i < 0 || i >= NUM_EXPORTER_CLASSES)
        return nullptr;
    return CLASS_DESCRIPTORS[i];
}

ULONG LibVersion()
{
    return PLUGIN_API_VERSION;
}
