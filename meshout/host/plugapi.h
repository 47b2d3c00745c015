// What a plug-in library offers the host: class descriptors that make its
// objects, and the scene export interface its exporters implement.
#pragma once

#include "hosttypes.h"
#include "scene.h"

// Results of SceneExport::DoExport.
constexpr int HOST_EXPORT_FAILED = 0;
constexpr int HOST_EXPORT_SUCCEEDED = 1;

// Reasons passed to the library entry point.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

// Describes one class of a plug-in library to the host.
class ClassDesc {
public:
    virtual ~ClassDesc() = default;
    virtual int IsPublic() = 0;
    // A new object of the class, owned by the caller.
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual int BeginCreate(Interface*) { return 0; }
    virtual int EndCreate(Interface*) { return 0; }
    virtual const char* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    virtual BOOL OkToCreate(Interface*) { return TRUE; }
    virtual BOOL HasClassParams() { return FALSE; }
    virtual void EditClassParams(HWND) {}
    virtual void ResetClassParams(BOOL) {}
};

// A scene exporter as the host's File/Export command drives it.
class SceneExport {
public:
    virtual ~SceneExport() = default;
    virtual int ExtCount() = 0;
    // Extension n without the dot.
    virtual const char* Ext(int n) = 0;
    virtual const char* LongDesc() = 0;
    virtual const char* ShortDesc() = 0;
    virtual const char* AuthorName() = 0;
    virtual const char* CopyrightMessage() = 0;
    virtual const char* OtherMessage1() = 0;
    virtual const char* OtherMessage2() = 0;
    virtual unsigned int Version() = 0;
    virtual void ShowAbout(HWND hWnd) = 0;
    // Exports the scene to the file name; HOST_EXPORT_FAILED or HOST_EXPORT_SUCCEEDED.
    virtual int DoExport(const char* name, ExpInterface* ei, Interface* ip) = 0;
};
