// Names and descriptions of host result codes, for error reports.
#pragma once
#include "host/result.h"

// Never null: an unknown code gives "Unknown".
const char* dxerrName(HResult hr);
const char* dxerrDescription(HResult hr);
