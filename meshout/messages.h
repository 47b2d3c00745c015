// How the plug-in talks to the user: message boxes owned by the active
// window, and the progress and cancel protocol. Every message the
// exporters show goes through here.
#pragma once

#include "host/scene.h"

// Box with string textId and string titleId (style type); the box's answer.
int ShowResourceMessage(int textId, int titleId, UINT type);
// Box with the literal text under the plug-in's message title.
int ShowTextureError(const char* text);
// Reports percent to the progress display and handles a raised cancel
// flag: 0 when the user confirms the cancel, else 1.
int CheckCancel(Interface* ip, int percent);
