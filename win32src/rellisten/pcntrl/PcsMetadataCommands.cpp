// MODULE_INFO: a module's classes, namespaces and source documents as its metadata and symbols
// tell them.
#include <cstring>
#include <string>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsCommands.h"
#include "PcsText.h"
#include "StringPool.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

// Enumerations are read in batches of this many tokens until one comes back empty.
constexpr ULONG moduleInfoBatch = 100;

// Type attribute bits: visibility, layout, sealed.
constexpr DWORD moduleInfoVisibilityMask = 0x7;
constexpr DWORD moduleInfoLayoutMask = 0x18;
constexpr DWORD moduleInfoSequentialLayout = 0x8;
constexpr DWORD moduleInfoSealed = 0x100;
// The bits whose values other than 0 and 0x20 mark types the client is not told about.
constexpr DWORD moduleInfoSkipMask = 0x60;

// The first module of the runtime's library names the primitive types the values are boxed into.
constexpr int32_t moduleInfoPrimitivesModId = 1;
constexpr int32_t moduleInfoPrimitiveCount = 15;

void moduleInfoTakeType(PCSModule& module, mdTypeDef tok, WMCModuleReply& reply, StringTable& namespaces,
                        StringPool& pool) {
    WCHAR wide[512] = {};
    ULONG length = 0;
    DWORD flags = 0;
    HRESULT hr = module.import->GetTypeDefProps(tok, wide, 512, &length, &flags, nullptr);
    dbkAssert(!FAILED(hr));
    if (FAILED(hr)) return;
    wide[511] = 0;
    DWORD skipBits = flags & moduleInfoSkipMask;
    if (skipBits != 0 && skipBits != 0x20) return;
    std::string name = pcsUtf8(wide);

    if (module.modId == moduleInfoPrimitivesModId && module.owner.nElemTyClasses < moduleInfoPrimitiveCount &&
        ((flags & moduleInfoLayoutMask) == moduleInfoSequentialLayout ||
         ((flags & moduleInfoSealed) && name == "System.String")))
        module.owner.noteBoxableType(name.c_str(), tok);

    WMCClassRec rec;
    rec.token = tok;
    if ((flags & moduleInfoVisibilityMask) < 2) {
        // Not nested: the namespace is what comes before the last ".", the empty one too.
        size_t dot = name.rfind('.');
        std::string ns = dot == std::string::npos ? std::string() : name.substr(0, dot);
        unsigned nsIndex = 0;
        namespaces.addString(ns.c_str(), &nsIndex);
        rec.w[0] = nsIndex;
        rec.name = pool.addString(dot == std::string::npos ? name.c_str() : name.c_str() + dot + 1);
    } else {
        mdTypeDef enclosing = 0;
        if (FAILED(module.import->GetNestedClassProps(tok, &enclosing))) enclosing = 0;
        rec.name = pool.addString(name.c_str());
        rec.w[1] = enclosing;
    }
    rec.w[2] = uint32_t(reply.methods.size());
    rec.w[3] = 0;
    rec.w[4] = flags;
    reply.classes.push_back(rec);
}

}  // namespace

void pcsModuleInfo(WMCPcntrlSrv& srv, CmdModuleInfo& cmd) {
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    PCSModule* module = state ? state->findModule(int32_t(cmd.modId)) : nullptr;
    if (!module || !module->import) {
        if (dbkDebugEnabled) dbkOds("MODULE_INFO: no module %d", int(cmd.modId));
        return pcsReplyInvalid(srv, cmd.code);
    }
    if (!module->symsRead) {
        if (cmd.readSyms) module->readSyms(cmd.symDirs);
        // Set either way: a module first listed without symbols is not read for them later.
        module->symsRead = true;
    }

    // The reply's strings live in the channel's pool until the message is written.
    StringPool& pool = srv.channel.pool;
    WMCModuleReply reply;
    reply.name = pool.addString(module->name.c_str());
    reply.symsPresent = module->symReader != nullptr;
    reply.name2 = pool.addString(module->symReader && !module->pdbPath.empty() ? module->pdbPath.c_str() : "");
    reply.words[2] = uint32_t(module->language);

    StringTable namespaces(100);
    HCORENUM e = nullptr;
    mdTypeDef toks[moduleInfoBatch];
    for (;;) {
        ULONG got = 0;
        if (FAILED(module->import->EnumTypeDefs(&e, toks, moduleInfoBatch, &got)) || got == 0) break;
        for (ULONG i = 0; i < got; ++i)
            if (cmd.classTok == 0 || cmd.classTok == toks[i])
                moduleInfoTakeType(*module, toks[i], reply, namespaces, pool);
    }
    module->import->CloseEnum(e);

    for (int i = 0; i < module->docs.nElem(); ++i) reply.sources.push_back(pool.addString(module->docs[i].name));
    for (auto* n = namespaces.firstEntry; n; n = n->tableNext) reply.namespaces.push_back(pool.addString(n->ptr));
    reply.put(srv.channel);
}
