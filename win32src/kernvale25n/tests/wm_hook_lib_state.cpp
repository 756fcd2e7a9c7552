// The test library's window into the hook procedures' state in the process that runs them.
#include <cstdint>

#include "WMHookProcs.h"

extern "C" uint32_t wmHookForwardEnabled() { return kvn::wmHookModuleState().forwardEnabled; }
