// The module, metadata, array and domain queries of the process-control core.
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "PCSAppDom.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsCommands.h"
#include "PcsText.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

// A reply's strings and blocks are read from the channel's pool until the message ends.
const char* pooledText(WMCPcntrlSrv& srv, const std::string& s) { return srv.channel.pool.addString(s.c_str()); }

PCSModule* moduleOfCommand(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    return state ? state->findModule(int32_t(cmd.words[0])) : nullptr;
}

std::string typeRefName(IMetaDataImport* import, mdTypeRef tok, mdToken* scope, HRESULT* hrOut) {
    ULONG length = 0;
    HRESULT hr = import->GetTypeRefProps(tok, scope, nullptr, 0, &length);
    std::string out;
    if (SUCCEEDED(hr)) {
        std::vector<WCHAR> text(size_t(length) + 1, 0);
        hr = import->GetTypeRefProps(tok, scope, text.data(), length, &length);
        text.back() = 0;
        if (SUCCEEDED(hr)) out = pcsUtf8(text.data());
    }
    *hrOut = hr;
    return out;
}

const char* scopeKind(mdToken scope) {
    switch (tokenTable(scope)) {
        case mdtAssemblyRef: return "Assembly";
        case mdtModuleRef: return "Module";
        case mdtTypeRef: return "TypeRef";
        default: return "Other";
    }
}

}  // namespace

void pcsModulePath(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSModule* module = moduleOfCommand(srv, cmd);
    if (!module) return pcsReplyInvalid(srv, cmd.code);
    BOOL dynamic = FALSE;
    if (pcsRefused(module->icorMod->IsDynamic(&dynamic), "IsDynamic")) return pcsReplyInvalid(srv, cmd.code);
    if (dbkDebugEnabled) dbkOds("isDynamic %d", int(dynamic));
    if (module->name == "<Unknown or dynamic module>" || module->name == "<unknown>") dynamic = TRUE;
    WMCPathReply reply;
    reply.path = pooledText(srv, module->name);
    reply.words[0] = dynamic ? 1 : 0;
    reply.words[1] = module->baseAddr;
    reply.put(srv.channel);
}

void pcsResolveTypeRef(WMCPcntrlSrv& srv, CmdWords& cmd) {
    uint32_t tok = cmd.words[1];
    if (dbkDebugEnabled) dbkOds("MODULE_RESOLVE_TYPEREF modId %d tok 0x%x", int(cmd.words[0]), unsigned(tok));
    PCSModule* module = moduleOfCommand(srv, cmd);
    if (!module || !module->import) {
        if (dbkDebugEnabled) dbkOds("invalid module");
        return pcsReplyInvalid(srv, cmd.code);
    }
    WMCResolveReply reply;
    if (tokenTable(tok) == mdtTypeRef) {
        mdToken scope = 0;
        HRESULT hr;
        std::string name = typeRefName(module->import, tok, &scope, &hr);
        if (FAILED(hr)) {
            if (dbkDebugEnabled) dbkOds("GetTypeRefProps() ERR 0x%x", unsigned(hr));
            return pcsReplyInvalid(srv, cmd.code);
        }
        if (dbkDebugEnabled)
            dbkOds("typeRef token  0x%x resolved to %s tok %s", unsigned(tok), name.c_str(), scopeKind(scope));
        if (tokenTable(scope) == mdtTypeRef) {
            // A nested type: its enclosing type's name comes first.
            mdToken outer = 0;
            std::string enclosing = typeRefName(module->import, scope, &outer, &hr);
            if (pcsRefused(hr, "GetTypeRefProps")) return pcsReplyInvalid(srv, cmd.code);
            name = enclosing + "." + name;
            if (dbkDebugEnabled) dbkOds("nested class resolved to %s tok", name.c_str());
        }
        reply.modName = pooledText(srv, name);
    } else if (tokenTable(tok) == mdtMemberRef) {
        mdToken parent = 0;
        ULONG length = 0;
        PCCOR_SIGNATURE sig = nullptr;
        ULONG sigSize = 0;
        HRESULT hr = module->import->GetMemberRefProps(tok, &parent, nullptr, 0, &length, &sig, &sigSize);
        std::vector<WCHAR> text(size_t(length) + 1, 0);
        if (SUCCEEDED(hr) && length > 0)
            hr = module->import->GetMemberRefProps(tok, &parent, text.data(), length, &length, &sig, &sigSize);
        text.back() = 0;
        if (FAILED(hr) || length == 0 || sigSize == 0 || !sig) {
            if (dbkDebugEnabled)
                dbkOds("GetMemberRefProps() ERR 0x%x nw %d nSig %d", unsigned(hr), int(length), int(sigSize));
            return pcsReplyInvalid(srv, cmd.code);
        }
        std::string name = pcsUtf8(text.data());
        if (dbkDebugEnabled)
            dbkOds("memberRef token  0x%x resolved to %s tok 0x%x %s", unsigned(tok), name.c_str(), unsigned(parent),
                   (sig[0] & 0x0F) == 6 ? "field" : "method");
        reply.modName = pooledText(srv, name);
        reply.token = parent;
        reply.sig = PcBlock{int32_t(sigSize), sig};
    }
    reply.put(srv.channel);
}

void pcsGetFieldAttr(WMCPcntrlSrv& srv, CmdWords& cmd) {
    uint32_t tok = cmd.words[1];
    PCSModule* module = moduleOfCommand(srv, cmd);
    if (!module || !module->import || tokenTable(tok) != mdtFieldDef) return pcsReplyInvalid(srv, cmd.code);
    mdTypeDef cls = 0;
    DWORD attrs = 0;
    ULONG length = 0;
    HRESULT hr = module->import->GetFieldProps(tok, &cls, nullptr, 0, &length, &attrs, nullptr, nullptr, nullptr,
                                               nullptr, nullptr);
    if (pcsRefused(hr, "GetFieldProps")) return pcsReplyInvalid(srv, cmd.code);
    if (dbkDebugEnabled)
        dbkOds("field 0x%x -> classTok 0x%x attr 0x%x static %d ", unsigned(tok), unsigned(cls), unsigned(attrs),
               int(attrs & fdStatic));
    WMCFieldAttrReply reply;
    reply.classTok = cls;
    reply.attrs = attrs;
    reply.put(srv.channel);
}

void pcsArrayGetDims(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    PCSValI* valI = state ? state->valICache.find(int32_t(cmd.words[0])) : nullptr;
    ICorDebugArrayValue* array = nullptr;
    if (!valI || !valI->iVal ||
        FAILED(valI->iVal->QueryInterface(IID_ICorDebugArrayValue, reinterpret_cast<void**>(&array))) || !array)
        return pcsReplyInvalid(srv, cmd.code);
    ULONG32 rank = 0, count = 0;
    std::vector<ULONG32> dims, lows;
    bool described = !pcsRefused(array->GetRank(&rank), "GetRank") && !pcsRefused(array->GetCount(&count), "GetCount");
    if (described && rank != 0) {
        dims.assign(rank, 0);
        lows.assign(rank, 0);
        described = !pcsRefused(array->GetDimensions(rank, dims.data()), "GetDimensions");
        if (FAILED(array->GetBaseIndicies(rank, lows.data()))) lows.assign(rank, 0);
    }
    if (!described) {
        array->Release();
        return pcsReplyInvalid(srv, cmd.code);
    }
    WMCDimsReply reply;
    reply.elemTy = count;
    if (rank != 0) {
        reply.lengths.assign(dims.begin(), dims.end());
        reply.lowBounds.assign(lows.begin(), lows.end());
    }
    array->Release();
    reply.put(srv.channel);
}

void pcsAppDomInfo(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    PCSAppDom* dom = state ? state->findAppDom(int32_t(cmd.words[0])) : nullptr;
    if (!state) return pcsReplyInvalid(srv, cmd.code);
    WMCAppDomReply reply;
    if (!dom) {
        if (dbkDebugEnabled) dbkOds("appDom %d not found", int(cmd.words[0]));
        reply.rc = DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    } else {
        if (dbkDebugEnabled) dbkOds("appDom %s id %d", dom->name.c_str(), int(dom->appDomId));
        reply.name = pooledText(srv, dom->name);
        reply.id = uint32_t(dom->appDomId);
    }
    reply.put(srv.channel);
}
