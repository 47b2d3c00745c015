// Load hook of the plug-in library: the loader of this platform has no
// library entry call, so the library calls its entry point itself when it
// is mapped and unmapped, with its own base address as module handle.
#include <dlfcn.h>

#include "plugin.h"

namespace {

HINSTANCE ThisModule()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&LibVersion), &info) == 0)
        return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

__attribute__((constructor)) void AttachLibrary()
{
    DllMain(ThisModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void DetachLibrary()
{
    DllMain(ThisModule(), DLL_PROCESS_DETACH, nullptr);
}

} // namespace
