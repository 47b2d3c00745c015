// The library side of the plug-in: its entry points, the module handle and
// the string loading built on it.
#pragma once

#include "host/hostsystem.h"
#include "host/plugapi.h"

// Number of exporter classes the library offers.
constexpr int NUM_EXPORTER_CLASSES = 3;
// Host plug-in interface version the library is built for.
constexpr ULONG PLUGIN_API_VERSION = 120;

// Library entry: stores the module handle on every call and initialises
// the controls once per process. Always TRUE.
BOOL DllMain(HINSTANCE hinstDLL, DWORD reason, void* reserved);

// String id of the module's string table; null while no module handle is
// set or when the string does not exist. The text stays valid.
const char* GetString(int id);

extern "C" {
// "TRI File Export DLL".
const char* LibDescription();
// 3.
int LibNumberClasses();
// Descriptor of exporter i (0 triangle, 1 world table, 2 scene text); null
// for any other i.
ClassDesc* LibClassDesc(int i);
// PLUGIN_API_VERSION.
ULONG LibVersion();
// Installs the host's desktop side (message boxes, debugger output, the
// bitmap manager, control initialisation) for the library, which keeps
// its own copy of the host layer; returns the one installed before. A
// host calls it after loading the library: the controls are then
// initialised once through the system installed.
HostSystem* LibSetHostSystem(HostSystem* system);
}
