// Parameter flags, signatures and procedure-type records.

#include "routine_signatures.h"

#include <vector>

#include "attribute_blocks.h"
#include "code_emitters.h"
#include "diagnostics.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_info_codes.h"
#include "type_info_errors.h"
#include "type_info_output.h"
#include "type_info_predicates.h"
#include "type_records.h"

namespace {

// Works out parameter flags and writes signatures and the records of procedure types. A signature
// is handled in two steps: CalcProcSigSize decides whether there is one and how long it is, and
// GenProcSig then writes exactly that many bytes. Callers need the first answer before writing,
// since a size of 0 means that something else goes in its place. Both steps take their parameters
// from SignatureParams, so they must be given the same skipFirst.
bool HasFunctionResult(const TypeRecord* routineType) {
    const TypeRecord* r = routineType->proc.resultType;
    return r && r->form != kFormUntyped;
}

// The value and var parameters a signature lists.
std::vector<const Symbol*> SignatureParams(const TypeRecord* routineType, bool skipFirst) {
    std::vector<const Symbol*> listed;
    for (const Symbol* p = routineType->proc.params; p; p = p->next)
        if ((p->kind == kSymValParam || p->kind == kSymVarParam) && p->name[0] != '.') listed.push_back(p);
    // Removed after filtering, so it is the first listed parameter that goes, not a hidden one
    // declared before it.
    if (skipFirst && !listed.empty()) listed.erase(listed.begin());
    return listed;
}

// The parameters the method data lists.
std::vector<const Symbol*> MethodDataParams(const TypeRecord* routineType) {
    // Unlike SignatureParams this also lets a kSymResult parameter through, so the two lists can
    // differ in length for the same routine.
    std::vector<const Symbol*> listed;
    for (const Symbol* p = routineType->proc.params; p; p = p->next)
        if (!IgnorableRttiParameter(p)) listed.push_back(p);
    return listed;
}

}  // namespace

TypeRecord* GetParamType(const Symbol* param) {
    TypeRecord* t = param->type;
    // An open array is an array form with a negative size; a static array comes back as it is.
    if (t && t->size < 0 && t->form == kFormArray) return t->arr.elementType;
    return t;
}

int IgnorableRttiParameter(const Symbol* param) {
    if (param->name[0] == '.') return 1;
    return param->kind != kSymValParam && param->kind != kSymVarParam && param->kind != kSymResult;
}

std::uint8_t CalcParamFlags(const Symbol* param) {
    std::uint8_t flags = 0;
    bool readOnly = !(param->flags & kParamNotConst);
    bool out = (param->flags & kParamOut) != 0;
    if (param->kind == kSymResult) flags |= kPfResult;
    // Read-only wins over the way of passing: a read-only var parameter gets kPfConst and neither
    // kPfVar nor kPfOut. A plain value parameter gets none of the three.
    if (readOnly && (param->kind == kSymValParam || param->kind == kSymVarParam))
        flags |= kPfConst;
    else if (param->kind == kSymVarParam)
        flags |= out ? kPfOut : kPfVar;
    if (param->kind == kSymVarParam && (param->flags & kParamRef)) flags |= kPfReference;
    const TypeRecord* t = param->type;
    if (!t) return flags;
    if (t->form > kFormHelper) InternalError(kTiTag, kTiParamTypeForm);
    // A short string can also have a negative size and is not an array. A writable open array
    // passed as var ends up with kPfVar, kPfArray and, from the switch below, kPfReference: 0x01 +
    // 0x04 + 0x10 = 0x15.
    if (t->size < 0 && t->form != kFormShortString) flags |= kPfArray;
    switch (t->form) {
        case kFormClass:
        case kFormInterface:
        case kFormHelper: flags |= kPfAddress; break;
        case kFormArray:
            if (t->size < 0 || t->size > kRttiPointerBytes) flags |= kPfReference;
            break;
        case kFormRecord:
        case kFormObject:
        case kFormSet:
            // Size decides here: with 8-byte pointers a record of 8 bytes gets no flag and one of
            // 12 bytes does.
            if (t->size > kRttiPointerBytes) flags |= kPfReference;
            break;
        case kFormFile:
        case kFormText:
        case kFormShortString:
        case kFormVariant: flags |= kPfReference; break;
        default: break;
    }
    return flags;
}

std::int32_t CalcProcSigSize(TypeRecord* routineType, bool skipFirst) {
    if (!IsVoidOrHasRecord(routineType->proc.resultType)) return 0;
    std::vector<const Symbol*> listed = SignatureParams(routineType, skipFirst);
    // The signature holds its parameter count in one byte.
    if (listed.size() >= 256) return 0;
    // The fixed part is the leading 0, the calling convention, the result reference and the count:
    // 11 bytes with 8-byte pointers. Each parameter adds a flag byte, a type reference, its name
    // and its attribute block.
    std::int32_t size = kRttiPointerBytes + 3;
    for (const Symbol* p : listed) {
        if (!IsVoidOrHasRecord(GetParamType(p))) return 0;
        size += kRttiPointerBytes + 1 + ShortStringSize(p->name) + CalcSymAttrSize(p);
    }
    return size;
}

void GenProcSig(TypeRecord* routineType, bool skipFirst, std::int32_t size) {
    std::int32_t start = RecordLength();
    std::vector<const Symbol*> listed = SignatureParams(routineType, skipFirst);
    GenByte(0);
    GenByte(RttiCallConv(routineType->proc.callConv));
    GenTypeRef(HasFunctionResult(routineType) ? routineType->proc.resultType : nullptr);
    GenByte(static_cast<std::uint8_t>(listed.size()));
    for (const Symbol* p : listed) {
        GenByte(CalcParamFlags(p));
        GenTypeRef(GetParamType(p));
        GenShortString(p->name);
        GenSymAttr(p);
    }
    // Stops a change made to the writer but not to CalcProcSigSize, or the other way round.
    if (RecordLength() - start != size) InternalError(kTiTag, kTiSignatureSize);
}

// A type without a symbol has an empty name, except a short string, which is written as "string".
const char* ParamTypeName(const TypeRecord* type) {
    if (!type) return "";
    if (type->typeSym) return type->typeSym->name;
    if (type->form == kFormShortString) return "string";
    return "";
}

void GenProcedureData(TypeRecord* type, const Symbol* typeSym) {
    // Only method pointers carry this block. It goes over the parameters twice, first for flags
    // and names and, after the calling convention, for type references, so both passes must use
    // the same list.
    if (type->proc.routineFlags & kProcFlagOfObject) {
        std::vector<const Symbol*> params = MethodDataParams(type);
        bool function = HasFunctionResult(type);
        GenByte(function ? 1 : 0);
        GenByte(static_cast<std::uint8_t>(params.size()));
        for (const Symbol* p : params) {
            GenByte(CalcParamFlags(p));
            GenShortString(p->name);
            GenShortString(ParamTypeName(GetParamType(p)));
        }
        if (function) {
            TypeRecord* result = type->proc.resultType;
            GenShortString(ParamTypeName(result));
            if (HasTypeInfoRecord(result))
                GenTypeRef(result);
            else
                GenNilPointer();
        }
        GenByte(RttiCallConv(type->proc.callConv));
        for (const Symbol* p : params) {
            if (HasTypeInfoRecord(GetParamType(p)))
                GenTypeRef(p->type);
            else
                GenNilPointer();
        }
    }
    std::int32_t signature = CalcProcSigSize(type, false);
    if (signature)
        GenRecordPointer(RecordLength() + kRttiPointerBytes + CalcSymAttrSize(typeSym));
    else
        GenNilPointer();
    GenSymAttr(typeSym);
    if (signature) GenProcSig(type, false, signature);
}
