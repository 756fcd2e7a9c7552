// Constant declarations of the header.

#include "hpp_constants.h"

#include <cstring>
#include <string>

#include "attributes.h"
#include "constant_values.h"
#include "cpp_keywords.h"
#include "cpp_literals.h"
#include "cpp_names.h"
#include "diagnostics.h"
#include "hpp_attributes.h"
#include "hpp_declaration_writers.h"
#include "hpp_qualified_names.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_names.h"
#include "memory.h"
#include "message_ids.h"
#include "real_literals.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_queries.h"
#include "type_records.h"

namespace hpp {

namespace {

constexpr std::int32_t kTextSetTooLarge = MsgId(0, 70);    // initialized set > 4 bytes in size
constexpr std::int32_t kTextCastToSetType = MsgId(0, 75);  // constant cast to set type
constexpr std::int32_t kMaxSetBytes = 32;
constexpr std::uint16_t kRangeSigned64 = kRangeInt64 | kRangeNativeInt;

void ReportAt(Symbol* sym, std::int32_t textId) {
    char text[256];
    LoadStrUTF8(textId, text);
    SetDeclarationMsgLineNum(gen.thisUnit, sym);
    Error(kMsgUnsupportedFeature, text);
    RestoreMsgLineNum();
}

TypeRecord* FormType(TypeRecord* type) {
    return type && type->form == kFormInstantiated && type->gen.genericType ? type->gen.genericType : type;
}

std::uint64_t Int64Value(const Symbol* constant) {
    const auto* p = ValueAs<std::uint64_t>(constant);
    std::uint64_t value = 0;
    if (p) std::memcpy(&value, p, sizeof value);
    return value;
}

// The nearest type of the base chain that has a name.
TypeRecord* NamedBase(TypeRecord* type) {
    while (type && !type->typeSym && type->ord.baseType && type->ord.baseType != type) type = type->ord.baseType;
    return type;
}

bool IsOwnLiteral(Symbol* constant, TypeRecord* type) {
    return FindEnumConst(type, static_cast<std::int64_t>(constant->value)) == constant;
}

// Walks the present elements of a set constant; item writes one of them by its ordinal value.
template <typename Item>
void ForEachElement(Symbol* constant, Item item) {
    TypeRecord* type = constant->type;
    const auto* bytes = ValueAs<std::uint8_t>(constant);
    if (!bytes) return;
    for (std::int32_t i = 0; i < type->size; ++i)
        for (int bit = 0; bit < 8; ++bit)
            if (bytes[i] & (1u << bit)) item((type->set.firstByte + i) * 8 + bit);
}

bool AnyElement(Symbol* constant) {
    const auto* bytes = ValueAs<std::uint8_t>(constant);
    if (!bytes) return false;
    for (std::int32_t i = 0; i < constant->type->size; ++i)
        if (bytes[i]) return true;
    return false;
}

// The literal of an enumeration element that may stand in the set; null (reported) for a literal
// of a foreign type, *missing for a value without one.
Symbol* ElementLiteral(Symbol* constant, TypeRecord* element, std::int32_t value, bool* missing) {
    *missing = false;
    Symbol* literal = FindEnumConst(element, value);
    if (!literal) {
        *missing = true;
        return nullptr;
    }
    TypeRecord* base = element->ord.baseType;
    if (literal->type == element || literal->type == base || (base && literal->type == base->ord.baseType))
        return literal;
    ReportAt(constant, kTextCastToSetType);
    return nullptr;
}

void DefineValue(Symbol* constant, TypeRecord* type, TypeRecord* form) {
    switch (form->form) {
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormInterface: {
            char storage[256];
            const char* name = GetTypeNameOrSig(type, storage, 0);
            if (type->size > 4 && constant->value != 0) {
                char text[64];
                StrBuf sb;
                StrBufInitTemp(&sb, nullptr, text, sizeof text);
                AppendUInt64(&sb, Int64Value(constant));
                Format("(%s)(%s)", name, text);
            } else if (static_cast<std::uint32_t>(constant->value) == 0) {
                Format("(%s)(%ld)", name, 0L);
            } else {
                Format("(%s)(0x%lx)", name, static_cast<unsigned long>(static_cast<std::uint32_t>(constant->value)));
            }
            break;
        }
        case kFormSet: printSetConst(type, constant); break;
        case kFormShortString: {
            const auto* value = ValueAs<std::uint8_t>(constant);
            printStringConst(value ? reinterpret_cast<const char*>(value + 1) : "", value ? value[0] : 0, true);
            break;
        }
        case kFormAnsiString: {
            const auto* value = ValueAs<AnsiStringVal>(constant);
            printStringConst(value ? value->text : "", value ? static_cast<std::int32_t>(value->length) : 0, true);
            break;
        }
        case kFormWideString: {
            const auto* value = ValueAs<WideStringVal>(constant);
            printWideStringConst("L", value ? value->text : u"", value ? static_cast<std::int32_t>(value->length) : 0,
                                 true);
            break;
        }
        case kFormUnicodeString: {
            const auto* value = ValueAs<UnicodeStringVal>(constant);
            printWideStringConst("L", value ? value->text : u"", value ? static_cast<std::int32_t>(value->length) : 0,
                                 true);
            break;
        }
        case kFormReal:
            Format(" (%s)", RealLiteralText(ValueAs<std::uint8_t>(constant), form->real.scale).c_str());
            break;
        default: break;
    }
}

bool IsDefineForm(Symbol* constant, TypeRecord* form) {
    switch (form->form) {
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormInterface:
        case kFormSet:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return true;
        case kFormReal:
            if (form->real.subtype > kRealCurrency) InternalError("GH", kGhConstRealKind);
            return form->real.subtype >= kRealComp || GetContainerType(constant) != nullptr;
        default: return false;
    }
}

void PrintDefine(Symbol* constant, TypeRecord* type, TypeRecord* form) {
    char storage[256];
    StrBuf name;
    StrBufInitTemp(&name, &HeapAllocator, storage, sizeof storage);
    if (TypeRecord* container = GetContainerType(constant)) {
        AppendCppFullMacroName(&name, container, false);
        StrBufAppend(&name, "_");
        AppendCppName(&name, constant->name);
        ModifyIfCppKeyword(&name, 0);
    } else {
        AppendCppName(&name, constant->name);
    }
    Format("#define %s ", name.data);
    StrBufFree(&name);
    DefineValue(constant, type, form);
    gen.supressSemi = 0;
    NL();
}

void PrintTypedValue(Symbol* constant, TypeRecord* form, const char* typeName) {
    switch (form->form) {
        case kFormBoolean: Format(" = %s;", constant->value ? "true" : "false"); break;
        case kFormAnsiChar:
            Format(" = ");
            FormatCharConst(static_cast<std::int32_t>(constant->value));
            Format(";");
            break;
        case kFormWideChar:
            Format(" = (%s)(0x%x);", typeName, static_cast<unsigned>(static_cast<std::uint32_t>(constant->value)));
            break;
        case kFormEnum:
            Format(" = (%s)(%d);", typeName, static_cast<int>(static_cast<std::int32_t>(constant->value)));
            break;
        case kFormInteger:
            Format(" = %s(", typeName);
            PrintIntegerConstant(constant);
            Format(");");
            break;
        case kFormInt64:
            Format(" = ");
            if (form->ord.rangeMask & kRangeSigned64)
                FormatInt64(static_cast<std::int64_t>(Int64Value(constant)));
            else
                FormatUInt64(Int64Value(constant));
            Format(";");
            break;
        case kFormReal:
            Format(" = %s;", RealLiteralText(ValueAs<std::uint8_t>(constant), form->real.scale).c_str());
            break;
        default: break;
    }
}

bool IsScalarForm(std::uint8_t form) {
    switch (form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
        case kFormReal: return true;
        default: return false;
    }
}

}  // namespace

void PrintIntegerConstant(Symbol* constant) {
    TypeRecord* type = constant->type;
    auto value = static_cast<std::uint32_t>(constant->value);
    if (type->ord.low < 0) {
        Format("%d", static_cast<int>(static_cast<std::int32_t>(value)));
        return;
    }
    switch (type->size) {
        case 1: value &= 0xFFu; break;
        case 2: value &= 0xFFFFu; break;
        case 4: break;
        default: InternalError("GH", kGhIntegerSize);
    }
    Format("0x%x", static_cast<unsigned>(value));
}

void PrintConstDecl(Symbol* constant) {
    TypeRecord* type = constant->type;
    TypeRecord* form = FormType(type);
    if (!type || !form) return;
    std::int32_t mark = HZSize(heapZone);
    if (IsDefineForm(constant, form)) {
        PrintDefine(constant, type, form);
        HZShrink(heapZone, mark);
        return;
    }
    if (form->form == kFormUntyped) InternalError("GH", kGhVoidConstant);
    // A literal of its own enumeration is declared by the enumeration.
    if (form->form == kFormEnum && IsOwnLiteral(constant, form)) return;
    char nameStorage[256];
    StrBuf typeName;
    StrBufInitTemp(&typeName, &HeapAllocator, nameStorage, sizeof nameStorage);
    AppendTypeNameOrSig(&typeName, type, 0);
    char align[256];
    GetAlignAsOfSym(align, constant);
    const char* name = QualName(gen.thisUnit, constant);
    if (IsScalarForm(form->form)) {
        Format("%sstatic const %s %s", align, typeName.data, name);
        printAlignedAttr(constant);
        printDeprecatedAttr(constant, false);
        PrintTypedValue(constant, form, typeName.data);
    } else {
        Format("%s%s %s const %s", align, GetContainerType(constant) ? "static" : "extern", typeName.data, name);
        printAlignedAttr(constant);
        printDeprecatedAttr(constant, false);
        Format(";");
    }
    StrBufFree(&typeName);
    gen.supressSemi = 0;
    NL();
    HZShrink(heapZone, mark);
}

void AppendSetConst(StrBuf* sb, TypeRecord* setType, Symbol* constant, std::uint16_t flags) {
    TypeRecord* type = constant->type;
    if (type->size > kMaxSetBytes) {
        ReportAt(constant, kTextSetTooLarge);
        return;
    }
    TypeRecord* element = type->set.elementType;
    if (!element) {
        AppendNameOfType(sb, setType, flags);
        StrBufAppend(sb, "()");
        return;
    }
    TypeRecord* setElement = setType->set.elementType;
    if (!setElement) InternalError("GH", kGhSetWithoutElement);
    bool any = AnyElement(constant);
    if (any) StrBufAppend(sb, "(");
    AppendNameOfType(sb, setType, flags);
    StrBufAppend(sb, "() ");
    ForEachElement(constant, [&](std::int32_t v) {
        switch (element->form) {
            case kFormBoolean:
            case kFormInteger: StrBufPrintf(sb, "<< 0x%x ", static_cast<unsigned>(v)); break;
            case kFormAnsiChar:
            case kFormWideChar: StrBufPrintf(sb, "<< '\\x%x' ", static_cast<unsigned>(v)); break;
            case kFormEnum: {
                bool missing;
                if (Symbol* literal = ElementLiteral(constant, element, v, &missing)) {
                    StrBufAppend(sb, "<< ");
                    AppendNameOfSymEnum(sb, literal, setElement);
                    StrBufAppend(sb, " ");
                } else if (missing) {
                    StrBufAppend(sb, "<< ");
                    AppendNameOfType(sb, setElement, flags);
                    StrBufPrintf(sb, "(%d) ", static_cast<int>(v));
                }
                break;
            }
            default: break;
        }
    });
    if (any) StrBufAppend(sb, ")");
}

void printSetConst(TypeRecord* setType, Symbol* constant) {
    TypeRecord* type = constant->type;
    if (type->size > kMaxSetBytes) {
        ReportAt(constant, kTextSetTooLarge);
        return;
    }
    out.formatContinueLine = 1;
    TypeRecord* element = type->set.elementType;
    if (!element) {
        Format("System::Set<System::Byte>()");
        out.formatContinueLine = 0;
        return;
    }
    TypeRecord* setElement = setType->set.elementType ? setType->set.elementType : element;
    bool any = AnyElement(constant);
    if (any) Format("(");
    char storage[256];
    Format("%s() ", GetNameOfType(setType, storage, constant));
    ForEachElement(constant, [&](std::int32_t v) {
        NewLineIfTooLong(false, 16);
        switch (element->form) {
            case kFormBoolean:
            case kFormInteger: Format("<< 0x%x ", static_cast<unsigned>(v)); break;
            case kFormAnsiChar:
            case kFormWideChar: Format("<< '\\x%x' ", static_cast<unsigned>(v)); break;
            case kFormEnum: {
                bool missing;
                if (Symbol* literal = ElementLiteral(constant, element, v, &missing)) {
                    char name[256];
                    Format("<< %s ", GetNameOfSymEnum(literal, name, NamedBase(element)));
                } else if (missing) {
                    char name[256];
                    Format("<< %s(%d) ", GetNameOfType(setElement, name, nullptr), static_cast<int>(v));
                }
                break;
            }
            default: break;
        }
    });
    if (any) Format(")");
    out.formatContinueLine = 0;
}

void printVoid(const char* prefix, TypeRecord*, Symbol* sym, std::uint32_t) {
    char align[256];
    Format("%s%svoid%s%s", GetAlignAsOfSym(align, sym), prefix, " *", QualName(gen.thisUnit, sym));
    printAlignedAttr(sym);
    printDeprecatedAttr(sym, false);
}

void printInt(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t) {
    PrintNamedType(prefix, type, " %s", sym);
    printAlignedAttr(sym);
    printDeprecatedAttr(sym, false);
}

void InstallHppConstants() { hppDeclarationWriters.printConstDecl = PrintConstDecl; }

const void* ConstValueBytes(const Symbol* constant) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(constant->value));
}

}  // namespace hpp
