// FUNC_INFO: a method's signature, IL and native code, IL-to-native map, arguments and locals as
// the runtime, the metadata and the symbols tell them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ClrSigBytes.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "ImportMetaNames.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsCodeBytes.h"
#include "PcsCommands.h"
#include "PcsEnumTokens.h"
#include "PcsText.h"
#include "SigFormat.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

constexpr uint32_t funcInfoStandAloneSig = 0x11000000;
constexpr uint8_t funcInfoLocalSigConv = 0x07;
constexpr uint8_t funcInfoCallConvMask = 0x0F;
constexpr DWORD funcInfoStatic = 0x10;
// Parameters with exactly these attributes are not the method's own.
constexpr DWORD funcInfoDroppedParamAttrs = 0x2000;
constexpr uint8_t funcInfoClassType = 0x12;

// The reply being filled; its names and bytes live in pool until it is written.
struct FuncInfoFill {
    WMCFuncReply& reply;
    StringPool& pool;
    mdMethodDef token;
    int nLocalsInSig = 0;
    std::vector<bool> slotNamed;
};

PcBlock funcInfoText(StringPool& pool, const char* text) {
    const char* copy = pool.addString(text ? text : "");
    return PcBlock{int32_t(std::strlen(copy) + 1), copy};
}

PcBlock funcInfoBytes(StringPool& pool, const void* bytes, size_t n) {
    if (n == 0) return PcBlock{};
    void* copy = pool.addMem(n);
    if (!copy) return PcBlock{};
    std::memcpy(copy, bytes, n);
    return PcBlock{int32_t(n), copy};
}

// Code bytes and their size, -1 when the code is missing or not read in full.
void funcInfoCode(StringPool& pool, ICorDebugCode* code, int32_t& size, PcBlock& bytes) {
    std::vector<BYTE> read;
    if (!code || !pcsCodeBytes(code, read)) {
        size = -1;
        return;
    }
    size = int32_t(read.size());
    bytes = funcInfoBytes(pool, read.data(), read.size());
}

void funcInfoMap(ICorDebugCode* native, WMCFuncReply& reply) {
    ULONG32 count = 0;
    if (FAILED(native->GetILToNativeMapping(0, &count, nullptr)) || count == 0) return;
    std::vector<COR_DEBUG_IL_TO_NATIVE_MAP> map(count);
    ULONG32 got = 0;
    if (FAILED(native->GetILToNativeMapping(count, &got, map.data()))) return;
    if (got != count && dbkDebugEnabled) dbkOds("IL map of %u entries read as %u", unsigned(count), unsigned(got));
    for (ULONG32 i = 0; i < got && i < count; ++i) {
        WMCNamedWords e;
        e.w[0] = map[i].ilOffset;
        e.w[1] = map[i].nativeStartOffset;
        e.w[2] = map[i].nativeEndOffset;
        reply.map.push_back(e);
    }
}

// The named locals of a scope and its sub-scopes. Names holding "$" are the compiler's and are
// not listed. A local numbered past the signature's locals comes from a stale symbol file and is
// skipped.
void addScopeLocals(int depth, ISymUnmanagedScope* scope, FuncInfoFill& fill) {
    ULONG32 nLocals = 0, nChildren = 0, start = 0, end = 0;
    if (FAILED(scope->GetLocalCount(&nLocals))) nLocals = 0;
    if (FAILED(scope->GetChildren(0, &nChildren, nullptr))) nChildren = 0;
    scope->GetStartOffset(&start);
    scope->GetEndOffset(&end);
    std::vector<ISymUnmanagedVariable*> locals(nLocals, nullptr);
    ULONG32 got = 0;
    if (nLocals && FAILED(scope->GetLocals(nLocals, &got, locals.data()))) got = 0;
    if (got != nLocals && dbkDebugEnabled)
        dbkOds("scope at depth %d: %u locals read as %u", depth, unsigned(nLocals), unsigned(got));
    for (ULONG32 i = 0; i < got && i < nLocals; ++i) {
        ISymUnmanagedVariable* var = locals[i];
        if (!var) continue;
        std::string name =
            pcsTwoStepText([var](ULONG32 n, ULONG32* length, WCHAR* buf) { return var->GetName(n, length, buf); });
        ULONG32 slot = 0, sigLength = 0, sigGot = 0;
        var->GetAddressField1(&slot);
        std::vector<BYTE> sig;
        if (SUCCEEDED(var->GetSignature(0, &sigLength, nullptr)) && sigLength > 0) {
            sig.resize(sigLength);
            if (FAILED(var->GetSignature(sigLength, &sigGot, sig.data())) || sigGot != sigLength) sig.clear();
        }
        var->Release();
        if (!name.empty() && name.find('$') != std::string::npos) continue;
        if (int64_t(slot) >= fill.nLocalsInSig) {
            if (dbkDebugEnabled)
                dbkOds("method 0x%x: local %s numbered %u past the signature's %d; skipped", unsigned(fill.token),
                       name.c_str(), unsigned(slot), fill.nLocalsInSig);
            continue;
        }
        fill.slotNamed[slot] = true;
        WMCNamedWords rec;
        rec.w[0] = slot;
        rec.w[1] = uint32_t(sig.size());
        rec.w[2] = start;
        rec.w[3] = end;
        rec.w[4] = 0;
        rec.name = funcInfoText(fill.pool, name.c_str());
        rec.sig = funcInfoBytes(fill.pool, sig.data(), sig.size());
        fill.reply.locals.push_back(rec);
    }
    std::vector<ISymUnmanagedScope*> children(nChildren, nullptr);
    ULONG32 nGot = 0;
    if (nChildren && FAILED(scope->GetChildren(nChildren, &nGot, children.data()))) nGot = 0;
    for (ULONG32 i = 0; i < nGot && i < nChildren; ++i) {
        if (!children[i]) continue;
        addScopeLocals(depth + 1, children[i], fill);
        children[i]->Release();
    }
}

void funcInfoNamedLocals(PCSModule& module, FuncInfoFill& fill) {
    ISymUnmanagedMethod* method = nullptr;
    if (FAILED(module.symReader->GetMethod(fill.token, &method)) || !method) return;
    ISymUnmanagedScope* root = nullptr;
    HRESULT hr = method->GetRootScope(&root);
    // Symbols without scopes name no locals.
    if ((!root || FAILED(hr)) && dbkDebugEnabled) dbkOds("method 0x%08X: no root scope", unsigned(fill.token));
    if (root && SUCCEEDED(hr)) {
        addScopeLocals(0, root, fill);
        root->Release();
    }
    method->Release();
}

// "this" (or "self" in Object Pascal) and the named parameters with their types from the
// method's signature.
void funcInfoArguments(PCSModule& module, FuncInfoFill& fill, const rellisten::SigFormat& methodSig, DWORD attrs,
                       mdTypeDef cls) {
    int32_t slotAdjust = (attrs & funcInfoStatic) ? -1 : 0;
    // An image whose static method has an instance's signature: its arguments are placed as the
    // attributes say, after the instance the signature names.
    if (methodSig.hasThis() && (attrs & funcInfoStatic) && dbkDebugEnabled)
        dbkOds("method 0x%08X: static with an instance signature", unsigned(fill.token));
    if (methodSig.hasThis()) {
        uint8_t sig[5] = {funcInfoClassType};
        uint32_t n = rellisten::sigWriteTypeToken(cls, sig + 1);
        WMCNamedWords rec;
        rec.w[0] = 0;
        rec.w[1] = 1 + n;
        rec.w[2] = 0;
        rec.name = funcInfoText(fill.pool, module.language == PCSModule::langPascal ? "self" : "this");
        rec.sig = funcInfoBytes(fill.pool, sig, 1 + n);
        fill.reply.args.push_back(rec);
    }
    int position = 0, nameless = 0;
    IMetaDataImport* import = module.import;
    pcsEnumTokens(
        import,
        [&](HCORENUM* e, mdToken* toks, ULONG max, ULONG* got) {
            return import->EnumParams(e, fill.token, toks, max, got);
        },
        [&](mdToken param) {
            int at = position++;
            ULONG sequence = 0;
            DWORD paramAttrs = 0;
            if (FAILED(import->GetParamProps(param, nullptr, &sequence, nullptr, 0, nullptr, &paramAttrs, nullptr,
                                             nullptr, nullptr)))
                return;
            if (paramAttrs == funcInfoDroppedParamAttrs) return;
            const char* name = nullptr;
            if (FAILED(import->GetNameFromToken(param, &name)) || !name || !*name) {
                ++nameless;
                return;
            }
            const uint8_t* type = nullptr;
            uint32_t typeLength = 0;
            if (!methodSig.paramSig(at - nameless, &type, &typeLength)) return;
            WMCNamedWords rec;
            rec.w[0] = uint32_t(int32_t(sequence) + slotAdjust);
            rec.w[1] = typeLength;
            rec.w[2] = paramAttrs;
            rec.name = funcInfoText(fill.pool, name);
            rec.sig = PcBlock{int32_t(typeLength), type};
            fill.reply.args.push_back(rec);
        });
}

// The locals of the signature no named local stands for, as the compiler's temporaries.
void funcInfoTemporaries(FuncInfoFill& fill, const rellisten::SigFormat& localSig) {
    if (int(fill.reply.locals.size()) >= fill.nLocalsInSig) return;
    for (int i = 0; i < fill.nLocalsInSig; ++i) {
        if (fill.slotNamed[size_t(i)]) continue;
        const uint8_t* type = nullptr;
        uint32_t typeLength = 0;
        if (!localSig.paramSig(i, &type, &typeLength)) continue;
        char name[32];
        std::snprintf(name, sizeof name, "CTemp_%d", i);
        WMCNamedWords rec;
        rec.w[0] = uint32_t(i);
        rec.w[1] = typeLength;
        rec.w[4] = 1;
        rec.name = funcInfoText(fill.pool, name);
        rec.sig = PcBlock{int32_t(typeLength), type};
        fill.reply.locals.push_back(rec);
        ++fill.reply.localWord;
    }
}

void funcInfoFill(PCSModule& module, ICorDebugFunction* function, const char* name, FuncInfoFill& fill) {
    IMetaDataImport* import = module.import;
    rellisten::ImportMetaNames names(import);
    WMCFuncReply& reply = fill.reply;

    // The locals' signature, when the method has one.
    mdToken lvTok = 0;
    PCCOR_SIGNATURE lvSig = nullptr;
    ULONG lvSigSize = 0;
    if (FAILED(function->GetLocalVarSigToken(&lvTok)) || tokenTable(lvTok) != funcInfoStandAloneSig ||
        FAILED(import->GetSigFromToken(lvTok, &lvSig, &lvSigSize)) || lvSigSize == 0) {
        lvSig = nullptr;
        lvSigSize = 0;
    }
    // A locals' token whose signature is of another kind describes no locals.
    if (lvSig && (*lvSig & funcInfoCallConvMask) != funcInfoLocalSigConv) {
        if (dbkDebugEnabled)
            dbkOds("method 0x%08X: locals signature of kind 0x%02X", unsigned(fill.token), unsigned(*lvSig));
        lvSig = nullptr;
        lvSigSize = 0;
    }
    rellisten::SigFormat localSig(rellisten::SigFormat::Locals, &names, lvSig, lvSigSize, "locals");
    fill.nLocalsInSig = lvSig && localSig.count > 0 ? localSig.count : 0;
    fill.slotNamed.assign(size_t(fill.nLocalsInSig), false);

    mdTypeDef cls = 0;
    DWORD attrs = 0;
    PCCOR_SIGNATURE sig = nullptr;
    ULONG sigSize = 0;
    HRESULT hr =
        import->GetMethodProps(fill.token, &cls, nullptr, 0, nullptr, &attrs, &sig, &sigSize, nullptr, nullptr);
    if (pcsRefused(hr, "GetMethodProps") || sigSize == 0 || !sig) return;
    reply.word = attrs;
    reply.sig = PcBlock{int32_t(sigSize), sig};
    rellisten::SigFormat methodSig(rellisten::SigFormat::Method, &names, sig, sigSize, name);

    ICorDebugCode* il = nullptr;
    if (FAILED(function->GetILCode(&il))) il = nullptr;
    funcInfoCode(fill.pool, il, reply.ilSize, reply.il);
    if (il) il->Release();
    ICorDebugCode* native = nullptr;
    if (FAILED(function->GetNativeCode(&native))) native = nullptr;
    funcInfoCode(fill.pool, native, reply.nativeSize, reply.native);
    if (native) {
        funcInfoMap(native, reply);
        native->Release();
    }

    if (fill.nLocalsInSig > 0 && module.symReader) funcInfoNamedLocals(module, fill);
    funcInfoArguments(module, fill, methodSig, attrs, cls);
    funcInfoTemporaries(fill, localSig);
}

}  // namespace

void pcsFuncInfo(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    PCSModule* module = state ? state->findModule(int32_t(cmd.words[0])) : nullptr;
    mdMethodDef token = cmd.words[1];
    if (dbkDebugEnabled) dbkOds("FUNC_INFO modId %d tok 0x%x", int(cmd.words[0]), unsigned(token));
    WMCFuncReply reply;
    FuncInfoFill fill{reply, srv.channel.pool, token, 0, {}};
    ICorDebugFunction* function = nullptr;
    const char* name = nullptr;
    // What cannot be found answers an empty reply.
    if (module && module->import && SUCCEEDED(module->icorMod->GetFunctionFromToken(token, &function)) && function &&
        SUCCEEDED(module->import->GetNameFromToken(token, &name)))
        funcInfoFill(*module, function, name, fill);
    if (function) function->Release();
    reply.put(srv.channel);
}
