// CLASS_INFO: one class's parent, fields, properties and custom attributes from its module's
// metadata.
#include <cstring>
#include <string>

#include "ClrSigBytes.h"
#include "DbkTrace.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsCommands.h"
#include "PcsEnumTokens.h"
#include "PcsText.h"
#include "PcsValues.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

// Signature bytes of a field: its calling convention, and the custom modifiers.
constexpr uint8_t classInfoFieldCallConv = 0x06;
constexpr uint8_t classInfoModOpt = 0x20;
constexpr uint8_t classInfoModReqd = 0x1F;
constexpr uint32_t classInfoStringConstant = 0x0E;

// Marks a class as a set whose elements are AnsiChar.
constexpr char classInfoSetAttrClass[] = "Tovrandel.Ostrel.TSetElementTypeAttribute";
constexpr char classInfoAnsiChar[] = "Tovrandel.Ostrel.AnsiChar";

// A name as the reply carries it: the UTF-8 bytes with their terminator, in the reply's pool.
PcBlock classInfoName(StringPool& pool, const char* text) {
    const char* copy = pool.addString(text ? text : "");
    return PcBlock{int32_t(std::strlen(copy) + 1), copy};
}

void classInfoField(PCSModule& module, mdFieldDef tok, StringPool& pool, WMCClassReply& reply) {
    WMCFieldRec rec;
    rec.token = tok;
    const char* name = nullptr;
    if (FAILED(module.import->GetNameFromToken(tok, &name))) name = nullptr;
    rec.name = classInfoName(pool, name);
    DWORD attrs = 0, constType = 0;
    PCCOR_SIGNATURE sig = nullptr;
    ULONG sigSize = 0, constLength = 0;
    const void* constValue = nullptr;
    if (FAILED(module.import->GetFieldProps(tok, nullptr, nullptr, 0, nullptr, &attrs, &sig, &sigSize, &constType,
                                            &constValue, &constLength))) {
        sig = nullptr;
        sigSize = 0;
    }
    // The client wants the field's type: the calling convention goes, and so does one custom
    // modifier, whose type travels apart.
    const uint8_t* p = sig;
    const uint8_t* end = sig ? sig + sigSize : nullptr;
    if (p < end && (*p & 0x0F) == classInfoFieldCallConv) ++p;
    uint32_t modifier = 0;
    if (p < end && (*p == classInfoModOpt || *p == classInfoModReqd)) {
        const uint8_t* q = p + 1;
        if (rellisten::sigReadTypeToken(q, end, modifier))
            p = q;
        else
            modifier = 0;
    }
    rec.sig = PcBlock{int32_t(end - p), p};
    // Only a string constant tells its length (in characters); the others have their type's size.
    if (constValue && constLength == 0) constLength = ULONG(elemTypeSize(int(constType)));
    ULONG constBytes = constType == classInfoStringConstant ? constLength * 2 : constLength;
    rec.w[0] = attrs;
    rec.w[1] = modifier;
    rec.w[2] = constType;
    rec.w[3] = constLength;
    if (constValue && constBytes) rec.constant = PcBlock{int32_t(constBytes), constValue};
    reply.fields.push_back(rec);
}

void classInfoProperty(PCSModule& module, mdToken tok, StringPool& pool, WMCClassReply& reply) {
    WCHAR name[1024] = {};
    ULONG length = 0;
    DWORD flags = 0;
    PCCOR_SIGNATURE sig = nullptr;
    ULONG sigSize = 0;
    mdMethodDef setter = 0, getter = 0;
    if (FAILED(module.import->GetPropertyProps(tok, nullptr, name, 1024, &length, &flags, &sig, &sigSize, nullptr,
                                               nullptr, nullptr, &setter, &getter, nullptr, 0, nullptr)))
        return;
    name[1023] = 0;
    WMCNamedWords rec;
    rec.w[0] = tok;
    rec.w[1] = flags;
    rec.w[2] = sigSize;
    rec.w[3] = getter;
    rec.w[4] = setter;
    rec.name = classInfoName(pool, pcsUtf8(name).c_str());
    rec.sig = PcBlock{int32_t(sig ? sigSize : 0), sig};
    reply.methods.push_back(rec);
}

// An attribute whose constructor this module defines: its class and whether it marks a set of
// AnsiChar (its one string argument, behind the blob's prolog and the string's length byte).
void classInfoAttribute(PCSModule& module, mdToken classTok, mdToken attr, WMCClassReply& reply) {
    mdToken owner = 0, ctor = 0;
    const void* blob = nullptr;
    ULONG blobSize = 0;
    if (FAILED(module.import->GetCustomAttributeProps(attr, &owner, &ctor, &blob, &blobSize))) return;
    if (tokenTable(ctor) != mdtMethodDef) return;
    // The image lists the attribute under another owner than it answers: it describes nothing here.
    if (owner != classTok) {
        if (dbkDebugEnabled)
            dbkOds("attribute 0x%08X of class 0x%08X names owner 0x%08X", unsigned(attr), unsigned(classTok),
                   unsigned(owner));
        return;
    }
    mdTypeDef attrClass = 0;
    if (FAILED(module.import->GetMethodProps(ctor, &attrClass, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr)))
        return;
    std::string attrName;
    module.typeDefName(attrClass, attrName);
    const size_t ansiLength = sizeof classInfoAnsiChar - 1;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    bool ansiSet = attrName == classInfoSetAttrClass && bytes && blobSize > 3 + ansiLength &&
                   std::memcmp(bytes + 3, classInfoAnsiChar, ansiLength + 1) == 0;
    WMCNamedWords rec;
    rec.w[0] = attrClass;
    rec.w[1] = ansiSet ? 1 : 0;
    reply.props.push_back(rec);
}

}  // namespace

void pcsClassInfo(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    PCSModule* module = state ? state->findModule(int32_t(cmd.words[0])) : nullptr;
    mdTypeDef classTok = cmd.words[1];
    if (!module || !module->import) {
        // The client names only modules it was told about; one that is gone is no request.
        if (dbkDebugEnabled) dbkOds("CLASS_INFO: no module %d", int(cmd.words[0]));
        return pcsReplyInvalid(srv, cmd.code);
    }
    IMetaDataImport* import = module->import;
    StringPool& pool = srv.channel.pool;
    WMCClassReply reply;
    DWORD flags = 0;
    mdToken parent = 0;
    if (FAILED(import->GetTypeDefProps(classTok, nullptr, 0, nullptr, &flags, &parent))) parent = 0;
    reply.word1 = parent;
    reply.word2 = flags;
    std::string parentName;
    if (tokenTable(parent) == mdtTypeRef)
        parentName = pcsTwoStepText([import, parent](ULONG32 n, ULONG32* got, WCHAR* buf) {
            ULONG length = 0;
            HRESULT hr = import->GetTypeRefProps(parent, nullptr, buf, n, &length);
            *got = length;
            return hr;
        });
    reply.className = pool.addString(parentName.c_str());

    pcsEnumTokens(
        import,
        [&](HCORENUM* e, mdToken* toks, ULONG max, ULONG* got) {
            return import->EnumFields(e, classTok, toks, max, got);
        },
        [&](mdFieldDef tok) { classInfoField(*module, tok, pool, reply); });
    pcsEnumTokens(
        import,
        [&](HCORENUM* e, mdToken* toks, ULONG max, ULONG* got) {
            return import->EnumProperties(e, classTok, toks, max, got);
        },
        [&](mdToken tok) { classInfoProperty(*module, tok, pool, reply); });
    pcsEnumTokens(
        import,
        [&](HCORENUM* e, mdToken* toks, ULONG max, ULONG* got) {
            return import->EnumCustomAttributes(e, classTok, 0, toks, max, got);
        },
        [&](mdToken tok) { classInfoAttribute(*module, classTok, tok, reply); });
    reply.put(srv.channel);
}
