// The session's process listing over its PsHelper: the back end's process-enumeration hook.
#pragma once

#include <cstdint>

namespace kvn {

class NatSession;
class NatProcSnapshot;

// Refreshes the session's PsHelper (made on first use) and hands out a snapshot walking it.
uint32_t psHelperSnapshot(NatSession& session, NatProcSnapshot** out);

}  // namespace kvn
