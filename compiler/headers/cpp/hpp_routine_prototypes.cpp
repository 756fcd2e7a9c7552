// Routine prototypes, routine-pointer declarators and their parameter lists.

#include "hpp_routine_prototypes.h"

#include <cstdio>
#include <cstring>

#include "constant_values.h"
#include "cpp_literals.h"
#include "cpp_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "hpp_attributes.h"
#include "hpp_constants.h"
#include "hpp_forward_declarations.h"
#include "hpp_qualified_names.h"
#include "hpp_signatures.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_names.h"
#include "memory.h"
#include "members.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "real_literals.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace hpp {

namespace {

constexpr std::int32_t kMsgProtoUnsupported = ErrId(25);  // x1025
constexpr int kWarnProtoUnsupported = 25;                 // W1025
constexpr std::int32_t kTextSafecallClassMethods = MsgId(0, 71);
constexpr std::int32_t kMaxParmLine = 768;

bool IsProtoParam(const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); }

bool IsVoidType(const TypeRecord* type) { return !type || type->form == kFormUntyped; }

bool IsSafecallFunction(const TypeRecord* type) {
    return type->proc.callConv == kCallSafecall && !IsVoidType(type->proc.resultType);
}

bool HasTypeParams(const TypeRecord* type) { return CanBeGeneric(type) && type->gen.typeParams; }

// A feature C++ cannot express, reported at the symbol's declaration; the text is written still.
void ReportFeature(Symbol* sym, const char* text, bool warning) {
    SetDeclarationMsgLineNum(gen.thisUnit, sym);
    if (warning)
        Warn(kWarnProtoUnsupported, text);
    else
        Error(kMsgProtoUnsupported, text);
    RestoreMsgLineNum();
}

bool IsMethodPointer(const TypeRecord* type) {
    if (type && type->form == kFormInstantiated && type->gen.genericType) type = type->gen.genericType;
    return type && type->form == kFormProcedure && (type->proc.routineFlags & kProcFlagOfObject);
}

// Value parameters above 8 bytes go by reference, except those the C++ side passes in registers.
bool ByReference(const Symbol* param) {
    if (param->kind == kSymVarParam) return true;
    const TypeRecord* type = param->type;
    if (!type || type->size <= 8) return false;
    return type->form != kFormReal && type->form != kFormInt64 && !IsMethodPointer(type);
}

void AppendTypeOf(StrBuf* sb, TypeRecord* type, std::uint16_t flags) {
    if (type)
        AppendTypeNameOrSig(sb, type, flags);
    else
        StrBufAppend(sb, "void");
}

template <typename T>
const T* DefaultValueAs(const Symbol* constant) {
    return reinterpret_cast<const T*>(static_cast<std::uintptr_t>(constant->value));
}

std::uint64_t DefaultInt64(const Symbol* constant) {
    const auto* p = DefaultValueAs<std::uint64_t>(constant);
    std::uint64_t value = 0;
    if (p) std::memcpy(&value, p, sizeof value);
    return value;
}

void AppendParamTypeName(StrBuf* sb, Symbol* param) {
    char storage[256];
    StrBufAppend(sb, GetTypeNameOrSig(param->type, storage, 0));
}

void AppendDefaultValue(StrBuf* sb, Symbol* param, Symbol* constant, std::uint16_t flags) {
    TypeRecord* type = constant->type;
    if (type && type->form == kFormInstantiated && type->gen.genericType) type = type->gen.genericType;
    std::uint8_t form = type ? type->form : std::uint8_t{kFormUntyped};
    auto value32 = static_cast<std::uint32_t>(constant->value);
    switch (form) {
        case kFormBoolean: StrBufAppend(sb, constant->value ? "true" : "false"); return;
        case kFormAnsiChar: AppendCharConst(sb, static_cast<std::int32_t>(constant->value)); return;
        case kFormInteger:
            if (param->type && param->type->typeSym && NameCmp(param->type->typeSym->name, "Integer") == 0) {
                StrBufPrintf(sb, "0x%x", static_cast<unsigned>(value32));
                return;
            }
            [[fallthrough]];
        case kFormWideChar:
            StrBufAppend(sb, "(");
            AppendParamTypeName(sb, param);
            StrBufPrintf(sb, ")(0x%x)", static_cast<unsigned>(value32));
            return;
        case kFormInt64:
            StrBufAppend(sb, "(");
            AppendParamTypeName(sb, param);
            StrBufAppend(sb, ")(");
            if (type->ord.rangeMask & (kRangeInt64 | kRangeNativeInt))
                AppendInt64(sb, static_cast<std::int64_t>(DefaultInt64(constant)));
            else
                AppendUInt64(sb, DefaultInt64(constant));
            StrBufAppend(sb, ")");
            return;
        case kFormSet: AppendSetConst(sb, param->type, constant, flags); return;
        case kFormPointer:
            if (param->type && param->type->form == kFormInterface && constant->value == 0) {
                AppendParamTypeName(sb, param);
                StrBufAppend(sb, "()");
                return;
            }
            break;
        case kFormDynArray:
            if (constant->value == 0) {
                AppendParamTypeName(sb, param);
                StrBufAppend(sb, "()");
                return;
            }
            break;
        case kFormEnum:
        case kFormClass: break;
        case kFormClassRef:
        case kFormProcedure:
            if (constant->value == 0) {
                StrBufAppend(sb, "0x0");
            } else if (type->size == 8) {
                AppendUInt64(sb, DefaultInt64(constant));
            } else {
                InternalError("GH", kGhDefaultForm);
            }
            return;
        case kFormReal: {
            TypeRecord* paramType = param->type;
            bool single = paramType && paramType->form == kFormReal && paramType->real.subtype == kRealSingle;
            StrBufAppend(sb, RealLiteralText(DefaultValueAs<std::uint8_t>(constant), 0).c_str());
            if (single) StrBufAppend(sb, "f");
            return;
        }
        case kFormShortString: {
            const auto* value = DefaultValueAs<std::uint8_t>(constant);
            AppendStringConst(sb, value ? reinterpret_cast<const char*>(value + 1) : "", value ? value[0] : 0,
                              param->type);
            return;
        }
        case kFormAnsiString: {
            const auto* value = DefaultValueAs<AnsiStringVal>(constant);
            AppendStringConst(sb, value ? value->text : "", value ? static_cast<std::int32_t>(value->length) : 0,
                              param->type);
            return;
        }
        case kFormWideString: {
            const auto* value = DefaultValueAs<WideStringVal>(constant);
            AppendWideStringConst(sb, value ? value->text : u"", value ? static_cast<std::int32_t>(value->length) : 0,
                                  param->type);
            return;
        }
        case kFormUnicodeString: {
            const auto* value = DefaultValueAs<UnicodeStringVal>(constant);
            AppendWideStringConst(sb, value ? value->text : u"", value ? static_cast<std::int32_t>(value->length) : 0,
                                  param->type);
            return;
        }
        default: InternalError("GH", kGhDefaultForm);
    }
    // Enumerations, classes and the non-nil pointers: the value cast to the parameter's type.
    StrBufAppend(sb, "(");
    AppendParamTypeName(sb, param);
    StrBufAppend(sb, ")(");
    if (type->size == 8 && (DefaultInt64(constant) >> 32) != 0 && form != kFormPointer && form != kFormDynArray)
        AppendUInt64(sb, DefaultInt64(constant));
    else
        StrBufPrintf(sb, "0x%x", static_cast<unsigned>(value32));
    StrBufAppend(sb, ")");
}

void AppendDefault(StrBuf* sb, TypeRecord* routineType, Symbol* param, std::uint16_t flags) {
    if ((flags & kNameFlagNoDefaults) || IsSafecallFunction(routineType) ||
        (routineType->proc.routineFlags & kProcFlagConstructor))
        return;
    for (DefaultParam* d = routineType->proc.defaultParams; d; d = d->next) {
        if (d->param != param || !d->constant) continue;
        bool comment = (flags & kNameFlagCommentDefaults) != 0;
        if (comment) StrBufAppend(sb, "/*");
        StrBufAppend(sb, " = ");
        // The parser keeps the value without a type of its own (reals aside): the parameter's
        // type tells how to read it.
        Symbol typed = *d->constant;
        if (!typed.type || typed.type->form == kFormUntyped) typed.type = param->type;
        AppendDefaultValue(sb, param, &typed, flags);
        if (comment) StrBufAppend(sb, "*/");
        return;
    }
}

bool IsPointerLikeElement(const TypeRecord* element) {
    return element && (element->form == kFormClassRef || element->form == kFormPointer || element->form == kFormClass);
}

}  // namespace

void AppendProcCallConv(StrBuf* sb, Symbol* sym, TypeRecord* routineType) {
    AppendCallConv(sb, routineType);
    if (routineType->proc.callConv == kCallSafecall && (routineType->proc.routineFlags & kProcFlagClassMethod)) {
        char text[256];
        ReportFeature(sym, LoadStrUTF8(kTextSafecallClassMethods, text), false);
    }
}

int DoAsOperator(Symbol* sym) {
    if (!sym || sym->kind != kSymMethod || !sym->type || sym->type->form != kFormProcedure) return 0;
    TypeRecord* type = sym->type;
    if (!(type->proc.routineFlags & kProcFlagOperator)) return 0;
    int kind = NameCmp(sym->name, "&op_Explicit") == 0 ? 1 : NameCmp(sym->name, "&op_Implicit") == 0 ? 2 : 0;
    if (kind && type->proc.resultType && type->proc.resultType->typeSym && sym->level >= 0) {
        Symbol* owner = type->proc.resultType->typeSym;
        if (gen.thisClass && owner == gen.thisClass) return 0;
    }
    return kind;
}

void ProcPreFlags(StrBuf* sb, Symbol* sym, TypeRecord* routineType) {
    if (!sym || sym->kind != kSymMethod) {
        if (HasTypeParams(routineType)) AppendTemplateWithGenericParams(sb, routineType);
        return;
    }
    std::uint32_t rf = routineType->proc.routineFlags;
    std::uint8_t dispatch = sym->flags & 0xC0;
    if (rf & kProcFlagClassMethod) {
        if (rf & (kProcFlagConstructor | kProcFlagDestructor)) {
            StrBufAppend(sb, "// __classmethod ");
            return;
        }
        if (!HasTypeParams(routineType) && !IsOpenInstantiatedType(routineType) && dispatch) {
            if (dispatch == 0x40) {
                if (rf & kProcFlagAbstract) {
                    StrBufAppend(sb, "virtual ");
                } else if (sym->memberFlags & kMemberClass) {
                    StrBufAppend(sb, "__classmethod virtual ");
                    return;
                }
            } else {
                ReportFeature(sym, "dynamic class method", false);
            }
        }
        if (HasTypeParams(routineType)) AppendTemplateWithGenericParams(sb, routineType);
        if (rf & kProcFlagOperator) {
            if (!DoAsOperator(sym)) StrBufAppend(sb, "static ");
            return;
        }
        StrBufAppend(sb, (rf & kProcFlagMethod) ? "__classmethod " : "static ");
        return;
    }
    if (HasTypeParams(routineType)) AppendTemplateWithGenericParams(sb, routineType);
    TypeRecord* owner = gen.thisClass ? gen.thisClass->type : nullptr;
    if (!(sym->flags & 0x20) && owner && (owner->form == kFormClass || owner->form == kFormObject) &&
        owner->st.ancestor && ObjFldLookup(owner->st.ancestor, HashName(sym->name), sym->name, gen.thisUnit)) {
        if (dispatch == 0x80) {
            StrBufAppend(sb, "HIDESBASEDYNAMIC ");
            return;
        }
        StrBufAppend(sb, "HIDESBASE ");
    }
    if (dispatch == 0x40) StrBufAppend(sb, "virtual ");
    if (dispatch == 0x80) StrBufAppend(sb, "DYNAMIC ");
    if (dispatch == 0xC0) StrBufAppend(sb, "MESSAGE ");
}

void AppendProcPostFlags(StrBuf* sb, TypeRecord* routineType) {
    std::uint32_t rf = routineType->proc.routineFlags;
    if (rf & kProcFlagAbstract) StrBufAppend(sb, gen.skipPureSpecifier > 0 ? " /* = 0 */" : " = 0 ");
    if ((rf & kProcFlagOverload) && !(rf & kProcFlagOperator)) StrBufAppend(sb, "/* overload */");
    if (rf & kProcFlagFinal) StrBufAppend(sb, " _FINAL_ATTRIBUTE");
}

void AppendParmName(StrBuf* sb, std::int32_t index, bool withComma, Symbol* previous, Symbol* param) {
    if (withComma) StrBufAppend(sb, ", ");
    if (previous && previous->type && previous->type->size < 0) {
        if (static_cast<unsigned char>(previous->name[0]) > 0x40) {
            AppendCppName(sb, previous->name);
            StrBufAppend(sb, "_High");
        } else {
            StrBufPrintf(sb, "__p%d_High", static_cast<int>(index - 1));
        }
        return;
    }
    if (static_cast<unsigned char>(param->name[0]) > 0x40)
        AppendCppName(sb, param->name);
    else
        StrBufPrintf(sb, "__p%d", static_cast<int>(index));
}

void AppendActualParm(StrBuf* sb, Symbol* sym, TypeRecord* routineType, Symbol* param, Symbol* previous,
                      std::int32_t index, std::uint16_t flags) {
    if (param->flags & kParamOut) StrBufAppend(sb, "/* out */ ");
    bool writable = (param->flags & kParamNotConst) != 0;
    bool isVar = param->kind == kSymVarParam;
    bool byRef = ByReference(param);
    TypeRecord* type = param->type;
    std::uint8_t form = type ? type->form : std::uint8_t{kFormUntyped};
    auto name = [&] {
        if (byRef) StrBufAppend(sb, "&");
        AppendParmName(sb, index, false, previous, param);
    };
    auto constUnlessWritable = [&] {
        if (!writable) StrBufAppend(sb, "const ");
    };
    auto constForLarge = [&] {
        if (!writable || (!isVar && type->size > 8)) StrBufAppend(sb, "const ");
    };
    switch (form) {
        case kFormUntyped:
            constUnlessWritable();
            StrBufAppend(sb, "void *");
            AppendParmName(sb, index, false, previous, param);
            break;
        case kFormArray:
            if (type->size >= 0) {
                constForLarge();
                AppendTypeOf(sb, type, flags);
                StrBufAppend(sb, " ");
                name();
            } else {
                TypeRecord* element = type->arr.elementType;
                bool pointerLike = IsPointerLikeElement(element);
                if (!writable && !pointerLike) StrBufAppend(sb, "const ");
                AppendTypeOf(sb, element, flags);
                StrBufAppend(sb, " ");
                if (!writable && pointerLike) StrBufAppend(sb, "const ");
                StrBufAppend(sb, "*");
                AppendParmName(sb, index, false, previous, param);
            }
            break;
        case kFormSet:
            constForLarge();
            AppendNameOfType(sb, type, 0);
            StrBufAppend(sb, " ");
            name();
            break;
        case kFormShortString:
            constUnlessWritable();
            AppendNameOfType(sb, type, 0);
            StrBufAppend(sb, " &");
            AppendParmName(sb, index, false, previous, param);
            break;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
            constUnlessWritable();
            AppendNameOfType(sb, type, 0);
            StrBufAppend(sb, " ");
            name();
            break;
        case kFormRecord:
        case kFormVariant:
        case kFormFile:
        case kFormText:
            constForLarge();
            AppendTypeOf(sb, type, flags);
            StrBufAppend(sb, " ");
            name();
            break;
        case kFormClass:
            AppendTypeOf(sb, type, flags);
            StrBufAppend(sb, writable ? " " : " const ");
            name();
            break;
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormProcedure:
        case kFormInt64:
        case kFormTypeParam: {
            constUnlessWritable();
            gen.skipName = 0;
            AppendTypeOf(sb, type, flags);
            if (!gen.skipName) {
                StrBufAppend(sb, " ");
                name();
            }
            gen.skipName = 0;
            break;
        }
        case kFormInterface:
        case kFormPointer:
        case kFormDynArray:
        case kFormClassRef:
        case kFormReal:
            constUnlessWritable();
            AppendTypeOf(sb, type, flags);
            StrBufAppend(sb, " ");
            name();
            break;
        case kFormObject:
            if (sym) ReportFeature(sym, "Object", false);
            return;
        case kFormInstantiated: {
            TypeRecord* generic = type->gen.genericType;
            std::uint8_t gform = generic ? generic->form : std::uint8_t{kFormUntyped};
            if (gform == kFormArray && generic->size < 0) {
                constUnlessWritable();
                AppendTypeOf(sb, generic->arr.elementType, flags);
                StrBufAppend(sb, " *");
                AppendParmName(sb, index, false, previous, param);
                break;
            }
            if (gform == kFormArray) {
                if (byRef && (!writable || !isVar)) StrBufAppend(sb, "const ");
            } else if (gform == kFormRecord || gform == kFormObject) {
                constForLarge();
            } else if (gform != kFormClass) {
                constUnlessWritable();
            }
            AppendTypeOf(sb, type, flags);
            StrBufAppend(sb, !writable && gform == kFormClass ? " const " : " ");
            name();
            break;
        }
        default: InternalError("GH", kGhParameterForm);
    }
    AppendDefault(sb, routineType, param, flags);
}

std::int32_t AppendParmList(StrBuf* sb, Symbol* sym, TypeRecord* routineType, Symbol* first, std::uint16_t flags) {
    if (!IsProtoParam(first)) {
        bool classMember = sym && (sym->memberFlags & kMemberClass);
        if (!classMember && !IsSafecallFunction(routineType)) StrBufAppend(sb, "void");
        return 0;
    }
    std::int32_t lineStart = StrBufLength(sb);
    std::int32_t count = 0;
    Symbol* previous = nullptr;
    for (Symbol* p = first; IsProtoParam(p); p = p->next) {
        if (count > 0) {
            if (StrBufLength(sb) - lineStart <= kMaxParmLine) {
                StrBufAppend(sb, ", ");
            } else {
                StrBufAppend(sb, (flags & kNameFlagLineComment) ? ",\n//    " : ",\n\t");
                lineStart = StrBufLength(sb);
            }
        }
        AppendActualParm(sb, sym, routineType, p, previous, count, flags);
        previous = p;
        ++count;
    }
    return count;
}

void AppendParms(StrBuf* sb, Symbol* sym, TypeRecord* routineType, std::uint16_t flags) {
    StrBufAppend(sb, "(");
    std::int32_t count = AppendParmList(sb, sym, routineType, FirstFormalArg(routineType), flags);
    if (IsSafecallFunction(routineType)) {
        if (count > 0) StrBufAppend(sb, ", ");
        AppendTypeOf(sb, routineType->proc.resultType, flags);
        StrBufAppend(sb, " &");
        AppendSafeCallResultParamName(sb, sym ? sym->name : "");
    }
    StrBufAppend(sb, ")");
}

void AppendProcPrototype(StrBuf* sb, Symbol* sym, TypeRecord* routineType, std::uint16_t flags) {
    std::uint32_t rf = routineType->proc.routineFlags;
    int asOperator = DoAsOperator(sym);
    if (sym && sym->kind == kSymMethod) {
        if (asOperator == 1) {
            StrBufAppend(sb, "// explicit ");
            ReportFeature(sym, "operator explicit", true);
        }
        if ((rf & (kProcFlagConstructor | kProcFlagClassMethod)) == (kProcFlagConstructor | kProcFlagClassMethod) &&
            !(rf & kProcFlagGenerated))
            ReportFeature(sym, "class constructor", true);
        if ((rf & (kProcFlagDestructor | kProcFlagClassMethod)) == (kProcFlagDestructor | kProcFlagClassMethod) &&
            !(rf & kProcFlagGenerated))
            ReportFeature(sym, "class destructor", true);
    }
    if (sym && sym->kind == kSymType && (rf & kProcFlagOfObject))
        flags = static_cast<std::uint16_t>(flags | kNameFlagHelperTypedef);
    std::uint8_t kind = sym ? sym->kind : std::uint8_t{kSymType};
    switch (kind) {
        case kSymConstructor:
        case kSymDestructor: {
            AppendProcCallConv(sb, sym, routineType);
            if ((sym->flags & 0xC0) == 0x40) StrBufAppend(sb, "virtual ");
            if (kind == kSymDestructor) StrBufAppend(sb, "~");
            if (gen.thisClass) MakeCppQualName(sb, gen.thisUnit, gen.thisClass);
            AppendAlignedAttr(sb, sym);
            AppendDeprecatedAttr(sb, sym, false);
            break;
        }
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymTypedConst:
        case kSymProc:
        case kSymExternalProc:
        case kSymField:
        case kSymClassVar:
        case kSymMethod:
        case kSymType: {
            if (!asOperator) {
                if (routineType->proc.callConv == kCallSafecall) {
                    StrBufAppend(sb, "HRESULT ");
                } else {
                    AppendTypeOf(sb, routineType->proc.resultType, flags);
                    StrBufAppend(sb, " ");
                }
            }
            AppendProcCallConv(sb, sym, routineType);
            char storage[256];
            StrBuf name;
            StrBufInitTemp(&name, &HeapAllocator, storage, sizeof storage);
            if (asOperator) {
                StrBufAppend(&name, "operator ");
                AppendTypeOf(&name, routineType->proc.resultType, flags);
                StrBufAppend(&name, "()");
            } else if (sym) {
                AppendCppQualName(&name, gen.thisUnit, sym);
            }
            if (kind == kSymProc || kind == kSymExternalProc || kind == kSymMethod) {
                StrBufAppend(sb, name.data);
                AppendAlignedAttr(sb, sym);
                AppendDeprecatedAttr(sb, sym, false);
            } else {
                StrBufAppend(sb, "(");
                if (rf & kProcFlagOfObject) StrBufAppend(sb, "__closure ");
                StrBufAppend(sb, "*");
                if (!(flags & kNameFlagNoName)) StrBufAppend(sb, name.data);
                if (sym) {
                    AppendAlignedAttr(sb, sym);
                    AppendDeprecatedAttr(sb, sym, false);
                }
                StrBufAppend(sb, ")");
                flags = static_cast<std::uint16_t>(flags | kNameFlagCommentDefaults);
            }
            StrBufFree(&name);
            break;
        }
        default: return;
    }
    if (!asOperator) AppendParms(sb, sym, routineType, flags);
    AppendProcPostFlags(sb, routineType);
    Symbol* first = FirstFormalArg(routineType);
    if (asOperator == 2 && gen.thisClass && routineType->proc.resultType &&
        routineType->proc.resultType == gen.thisClass->type && first && first->type &&
        first->type->form != kFormArray) {
        StrBufAppend(sb, ";\n");
        AppendNameOfType(sb, routineType->proc.resultType, 0);
        StrBufAppend(sb, "& __fastcall operator=");
        AppendParms(sb, sym, routineType, flags);
        StrBufAppend(sb, " { *this = ");
        AppendNameOfType(sb, routineType->proc.resultType, 0);
        StrBufAppend(sb, "::_op_Implicit(");
        AppendParmName(sb, 0, false, nullptr, first);
        StrBufAppend(sb, "); return *this; }");
    }
}

void printProcedure(const char* prefix, TypeRecord* type, std::uint32_t mode, Symbol* sym) {
    std::uint16_t flags = 0;
    if (std::strncmp(prefix, "//", 2) == 0) flags = kNameFlagLineComment;
    if (std::strncmp(prefix, "/* [T", 5) == 0) flags = kNameFlagClangOnly;
    char align[256];
    if (mode == INX_DEFINED && type->typeSym) {
        char storage[256];
        Format("%s%s%s", GetAlignAsOfSym(align, sym), prefix, GetTypeNameOrSig(type, storage, flags));
        if (sym) {
            Format(" ");
            OutCppName(sym->name);
            printAlignedAttr(sym);
            printDeprecatedAttr(sym, false);
        }
        return;
    }
    if (mode != INX_PENDING && mode != INX_DEFINED) return;
    ForwardProcedureType(type);
    printPreDecls(sym, flags);
    char storage[512];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    ProcPreFlags(&sb, sym, type);
    bool anonymousGenericMethod = type->form == kFormProcedure && !(type->proc.routineFlags & kProcFlagOfObject) &&
                                  (type->proc.routineFlags & (kProcFlagClassMethod | kProcFlagMethod)) &&
                                  !type->typeSym;
    if (!HasTypeParams(type)) {
        AppendProcPrototype(&sb, sym, type, flags);
    } else if (anonymousGenericMethod) {
        AppendProcPrototype(&sb, sym, type, static_cast<std::uint16_t>(flags | kNameFlagInlineSignature));
    } else {
        StrBufAppend(&sb, "using ");
        if (sym) AppendCppQualName(&sb, gen.thisUnit, sym);
        StrBufAppend(&sb, " = ");
        AppendProcPrototype(&sb, sym, type, static_cast<std::uint16_t>(flags | kNameFlagNoName));
    }
    Format("%s%s%s", GetAlignAsOfSym(align, sym), prefix, sb.data);
    StrBufFree(&sb);
}

std::int32_t printParmNames(Symbol* first) {
    char storage[512];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    std::int32_t count = 0;
    Symbol* previous = nullptr;
    for (Symbol* p = first; IsProtoParam(p); p = p->next) {
        AppendParmName(&sb, count, count > 0, previous, p);
        previous = p;
        ++count;
    }
    Format("%s", sb.data);
    StrBufFree(&sb);
    return count;
}

}  // namespace hpp
