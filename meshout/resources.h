// The plug-in's string table.
#pragma once

#include "host/hosttypes.h"

constexpr int IDS_CATEGORY = 40231;        // "Scene Export"
constexpr int IDS_MESSAGE_TITLE = 40232;   // "TRI EXPORT"
constexpr int IDS_NO_DATA = 40233;         // "No data to export"
constexpr int IDS_CANT_CREATE = 40234;     // "Can't create output file"
constexpr int IDS_WRITE_ERROR = 40235;     // "Write error on file"
constexpr int IDS_TRI_CLASS_NAME = 40236;  // "Ostred -export"
constexpr int IDS_LIB_DESCRIPTION = 40237; // "TRI File Export DLL"

// Text of string id in the module's string table; null when the module is
// null or has no such string. The text stays valid for the process.
const char* LoadResourceString(HINSTANCE module, int id);
