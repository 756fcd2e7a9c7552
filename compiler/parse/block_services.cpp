// The hooks through which declaration blocks and routine bodies reach the parsers and code
// generators built elsewhere; all empty until those are installed.

#include "block_services.h"

BlockServices blockServices;
