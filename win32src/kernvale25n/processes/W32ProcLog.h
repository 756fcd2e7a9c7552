// The native process's event log as the back end's hooks reach it: thread records (the process
// logs them only for the kinds its log mask holds) and the client's notice that records wait.
#pragma once

namespace kvn {

struct NatBackEnd;

void fillLogHooks(NatBackEnd& b);

}  // namespace kvn
