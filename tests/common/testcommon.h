// Every shared test helper. They live in namespace testcommon so that they
// never clash at link time with a test folder's own support library; test
// code names them directly.
#pragma once

#include "capture.h"
#include "files.h"
#include "lebytes.h"
#include "opkfile.h"
#include "tempdir.h"
#include "toolrun.h"

using namespace testcommon;
