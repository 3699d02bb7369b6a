#pragma once
// TFixed4 lives in core/ now; this name stays for code not yet switched.
#include "core/Fixed4.h"
