// The commands the process-control core serves, each answered on the channel.
#pragma once

#include <cstdint>
#include <string>

#include "DbkRetVal.h"

class WMCPcntrlSrv;
class WMCPCntrlCmd;

// Serves a command read whole; answers whether the runtime callback that waits may go on.
bool pcsServe(WMCPcntrlSrv& srv, WMCPCntrlCmd& cmd);
// The thread commands (THREAD_GET_CONTEXT to THREAD_GET_GPARM_TYPE); answers whether the debuggee
// was continued.
bool pcsServeThreadCommand(WMCPcntrlSrv& srv, WMCPCntrlCmd& cmd);

struct PCSFrameItem;
class WMCPCntrlEndPoint;
// A frame as eleven words: frame number, module id, function token, IL flag, IL offset, IL
// mapping, native flag, native offset, internal flag, internal frame type, a reserved word.
bool pcsPutFrameWords(WMCPCntrlEndPoint& ep, const PCSFrameItem& f);
class CmdWords;
class CmdThreadSetContext;
class CmdThreadCallFunc;
// A thread's chains, first frame and registers; always answered, with defaults when the process
// cannot be asked.
void pcsThreadGetContext(WMCPcntrlSrv& srv, CmdWords& cmd);
// Writes a thread's registers; answered 0 whatever happens.
void pcsThreadSetContext(WMCPcntrlSrv& srv, CmdThreadSetContext& cmd);
// Starts a function call in an evaluation of the thread, with the other threads suspended until
// the evaluation ends.
void pcsThreadCallFunc(WMCPcntrlSrv& srv, CmdThreadCallFunc& cmd);
// A reply without payload: the result and the first status word.
void pcsReplyResult(WMCPcntrlSrv& srv, uint32_t code, DbkRetVal rc, uint32_t firstWord = 0);
// The reply of a command that names nothing that can be served: INVALID_REQUEST, no payload.
void pcsReplyInvalid(WMCPcntrlSrv& srv, uint32_t code);

class CmdProcStart;
class WMCProcStartReply;
// The quoted program, a blank and the arguments; only the quoted program without arguments.
std::string pcsStartCommandLine(const CmdProcStart& cmd);
// Starts the program under this worker's Win32 debugging on a thread of its own, which fills the
// reply before this returns and hands the debuggee to the runtime once it loads the runtime.
void pcsStartNativeLauncher(WMCPcntrlSrv& srv, CmdProcStart& cmd, WMCProcStartReply& reply);

class CmdWords;
// The module, metadata, array and domain queries.
void pcsModulePath(WMCPcntrlSrv& srv, CmdWords& cmd);
void pcsResolveTypeRef(WMCPcntrlSrv& srv, CmdWords& cmd);
void pcsGetFieldAttr(WMCPcntrlSrv& srv, CmdWords& cmd);
void pcsArrayGetDims(WMCPcntrlSrv& srv, CmdWords& cmd);
void pcsAppDomInfo(WMCPcntrlSrv& srv, CmdWords& cmd);
class CmdModuleInfo;
// A module's classes, namespaces and source documents; reads its symbols on the first request.
void pcsModuleInfo(WMCPcntrlSrv& srv, CmdModuleInfo& cmd);
// A method's IL listing (empty when the method or its code cannot be read).
void pcsFuncILDis(WMCPcntrlSrv& srv, CmdWords& cmd);
// A class's parent, fields, properties and custom attributes.
void pcsClassInfo(WMCPcntrlSrv& srv, CmdWords& cmd);
// A method's signature, code, IL-to-native map, arguments and locals (empty when the method
// cannot be found).
void pcsFuncInfo(WMCPcntrlSrv& srv, CmdWords& cmd);
