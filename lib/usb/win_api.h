// The Windows API subset the USB layer is written against. Windows builds take the SDK headers
// of the toolchain; other builds take our stand-in, which serves devices registered in-process.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <setupapi.h>
#include <winusb.h>
#include <dbt.h>
#else
#include "standin/win_standin.h"
#endif
