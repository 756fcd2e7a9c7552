// The commands the process-control core serves, each answered on the channel.
#pragma once

#include <cstdint>

class WMCPcntrlSrv;
class WMCPCntrlCmd;

// Serves a command read whole; answers whether the runtime callback that waits may go on.
bool pcsServe(WMCPcntrlSrv& srv, WMCPCntrlCmd& cmd);
// The reply of a command that names nothing that can be served: INVALID_REQUEST, no payload.
void pcsReplyInvalid(WMCPcntrlSrv& srv, uint32_t code);

class CmdWords;
// The module, metadata, array and domain queries.
void pcsModulePath(WMCPcntrlSrv& srv, CmdWords& cmd);
void pcsResolveTypeRef(WMCPcntrlSrv& srv, CmdWords& cmd);
void pcsGetFieldAttr(WMCPcntrlSrv& srv, CmdWords& cmd);
void pcsArrayGetDims(WMCPcntrlSrv& srv, CmdWords& cmd);
void pcsAppDomInfo(WMCPcntrlSrv& srv, CmdWords& cmd);
// A method's IL listing (empty when the method or its code cannot be read).
void pcsFuncILDis(WMCPcntrlSrv& srv, CmdWords& cmd);
