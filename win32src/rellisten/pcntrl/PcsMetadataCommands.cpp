// MODULE_INFO: a module's classes, methods with their lines, namespaces and source documents as
// its metadata and symbols tell them.
#include <cstring>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsCommands.h"
#include "PcsEnumTokens.h"
#include "PcsText.h"
#include "StringPool.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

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

// Lines whose number is one of these belong to no source line.
constexpr ULONG32 moduleInfoHiddenLine = 0xFEEFEE;
constexpr ULONG32 moduleInfoHiddenLine2 = 0xFEEFED;

// One reply being filled: its strings live in pool, the names in their tables.
struct ModuleInfoFill {
    PCSModule& module;
    WMCModuleReply& reply;
    StringPool& pool;
    StringTable namespaces{100};
    StringTable methodNames{5000};
};

// The method's lines from its sequence points, in point order, hidden ones skipped; the first
// point names the method's document. A point in a document the module lacks comes from a stale
// symbol file and is skipped.
void moduleInfoMethodLines(PCSModule& module, mdMethodDef tok, WMCMethodRec& rec) {
    ISymUnmanagedMethod* method = nullptr;
    if (FAILED(module.symReader->GetMethod(tok, &method)) || !method) return;
    ULONG32 count = 0;
    if (SUCCEEDED(method->GetSequencePointCount(&count)) && count > 0) {
        std::vector<ULONG32> offsets(count), lines(count), columns(count), endLines(count), endColumns(count);
        std::vector<ISymUnmanagedDocument*> documents(count, nullptr);
        ULONG32 got = 0;
        if (FAILED(method->GetSequencePoints(count, &got, offsets.data(), documents.data(), lines.data(),
                                             columns.data(), endLines.data(), endColumns.data())))
            got = 0;
        for (ULONG32 i = 0; i < got && i < count; ++i) {
            if (lines[i] == moduleInfoHiddenLine || lines[i] == moduleInfoHiddenLine2) continue;
            if (rec.entries.empty()) {
                int docIndex = documents[i] ? module.findDocIndex(documents[i]) : -1;
                if (docIndex < 0) {
                    if (dbkDebugEnabled)
                        dbkOds("method 0x%x: point at IL %u in no document of the module; skipped", unsigned(tok),
                               unsigned(offsets[i]));
                    continue;
                }
                rec.w[2] = uint32_t(docIndex);
            }
            rec.entries.insert(rec.entries.end(), {lines[i], columns[i], offsets[i]});
        }
        for (ISymUnmanagedDocument* d : documents)
            if (d) d->Release();
    }
    method->Release();
}

// Appends the method's record and counts it for its class (or as global without one).
void addMethodInfo(ModuleInfoFill& fill, mdMethodDef tok, WMCClassRec* classRecord) {
    WMCMethodRec rec;
    rec.w[0] = tok;
    rec.w[2] = uint32_t(-1);
    const char* name = nullptr;
    // A method the metadata does not name is listed without a name.
    HRESULT hr = fill.module.import->GetNameFromToken(tok, &name);
    pcsRefused(hr, "GetNameFromToken");
    unsigned nameIndex = 0;
    fill.methodNames.addString(SUCCEEDED(hr) && name ? name : "", &nameIndex);
    rec.w[1] = nameIndex;
    if (fill.module.symReader) moduleInfoMethodLines(fill.module, tok, rec);
    fill.reply.methods.push_back(std::move(rec));
    if (classRecord)
        ++classRecord->w[3];
    else
        ++fill.reply.words[0];
}

void moduleInfoTakeType(ModuleInfoFill& fill, mdTypeDef tok) {
    PCSModule& module = fill.module;
    WMCModuleReply& reply = fill.reply;
    StringPool& pool = fill.pool;
    WCHAR wide[512] = {};
    ULONG length = 0;
    DWORD flags = 0;
    // A type the metadata does not describe is left out of the module's classes.
    if (pcsRefused(module.import->GetTypeDefProps(tok, wide, 512, &length, &flags, nullptr), "GetTypeDefProps")) return;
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
        fill.namespaces.addString(ns.c_str(), &nsIndex);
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
    // The record stays last while its methods are added.
    pcsEnumTokens(
        module.import,
        [&](HCORENUM* e, mdToken* toks, ULONG max, ULONG* got) {
            return module.import->EnumMethods(e, tok, toks, max, got);
        },
        [&](mdMethodDef method) { addMethodInfo(fill, method, &reply.classes.back()); });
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

    ModuleInfoFill fill{*module, reply, pool};
    pcsEnumTokens(
        module->import,
        [&](HCORENUM* e, mdToken* toks, ULONG max, ULONG* got) {
            return module->import->EnumTypeDefs(e, toks, max, got);
        },
        [&](mdTypeDef tok) {
            if (cmd.classTok == 0 || cmd.classTok == tok) moduleInfoTakeType(fill, tok);
        });

    for (int i = 0; i < module->docs.nElem(); ++i) reply.sources.push_back(pool.addString(module->docs[i].name));
    for (auto* n = fill.namespaces.firstEntry; n; n = n->tableNext) reply.namespaces.push_back(pool.addString(n->ptr));
    for (auto* n = fill.methodNames.firstEntry; n; n = n->tableNext) reply.third.push_back(pool.addString(n->ptr));
    reply.put(srv.channel);
}
