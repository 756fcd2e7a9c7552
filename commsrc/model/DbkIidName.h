// The name of an interface id for traces.
#pragma once

#include "ComPlatform.h"

// "IID_IDbkSession" and so on for the ids a trace reader meets most; any other id in its
// 8-4-4-4-12 form followed by "<unknown>". The text lives in a static buffer that the next
// call may overwrite.
const char* iidName(REFIID iid);
