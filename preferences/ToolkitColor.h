// Moved to core, where the spot windows reach it too.
#pragma once
#include "core/ToolkitColor.h"
