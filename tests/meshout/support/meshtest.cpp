/*
 * Plays the plug-in's host for the tests: RunExporter attaches the library on each run before
 * asking for a class descriptor, and owns the exporter until the delete.
 */
#include "meshtest.h"

#include "plugin.h"

void AttachPlugin()
{
    DllMain(reinterpret_cast<HINSTANCE>(0x400000), DLL_PROCESS_ATTACH, nullptr);
}

int RunExporter(int classIndex, const std::string& fileName, MemHost& host)
{
    AttachPlugin();
    ClassDesc* desc = LibClassDesc(classIndex);
    SceneExport* exporter = static_cast<SceneExport*>(desc->Create(FALSE));
    int result = exporter->DoExport(fileName.c_str(), host.Exp(), &host);
    delete exporter;
    return result;
}
