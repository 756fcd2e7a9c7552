// FUNC_ILDIS: a method's IL as one text line per instruction.
#include <vector>

#include "DbkTrace.h"
#include "ILDis.h"
#include "ImportMetaNames.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsCodeBytes.h"
#include "PcsCommands.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

// The lines go straight into the reply; their texts live in the channel's pool until it is sent.
struct PcsIlDisLines : rellisten::IlDisLines {
    explicit PcsIlDisLines(WMCILDisReply& r) : reply(r) {}
    void setCount(uint32_t count) override { reply.lines.reserve(count); }
    void addLine(uint32_t offset, const char* text) override { reply.lines.push_back({offset, text}); }
    WMCILDisReply& reply;
};

// The whole IL code of a method; empty when any step fails or the read is incomplete.
std::vector<BYTE> pcsMethodIl(PCSModule* module, mdMethodDef token) {
    std::vector<BYTE> il;
    ICorDebugFunction* function = nullptr;
    if (!module || FAILED(module->icorMod->GetFunctionFromToken(token, &function)) || !function) return il;
    ICorDebugCode* code = nullptr;
    if (SUCCEEDED(function->GetILCode(&code)) && code) {
        pcsCodeBytes(code, il);
        code->Release();
    }
    function->Release();
    return il;
}

}  // namespace

void pcsFuncILDis(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    PCSModule* module = state ? state->findModule(int32_t(cmd.words[0])) : nullptr;
    if (dbkDebugEnabled) dbkOds("FUNC_ILDIS modId %d tok 0x%x", int(cmd.words[0]), unsigned(cmd.words[1]));
    WMCILDisReply reply;
    std::vector<BYTE> il = pcsMethodIl(module, cmd.words[1]);
    if (!il.empty()) {
        rellisten::ImportMetaNames names(module->import);
        PcsIlDisLines lines(reply);
        rellisten::ILDis(il.data(), uint32_t(il.size()), &names, &lines, srv.channel.pool);
    }
    reply.put(srv.channel);
}
