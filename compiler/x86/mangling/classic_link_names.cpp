// The classic link name of a symbol: the unit prefix, the text of its kind, and the digest that
// shortens a long name; and the package writer's hook.

#include "classic_link_names.h"

#include <cstring>
#include <string>
#include <string_view>

#include "attributes.h"
#include "base64.h"
#include "classic_mangling_errors.h"
#include "classic_name_buffer.h"
#include "classic_name_parts.h"
#include "cpp_keywords.h"
#include "cpp_names.h"
#include "cpp_unit_names.h"
#include "diagnostics.h"
#include "header_symbols.h"
#include "instance_normalisation.h"
#include "md5_digest.h"
#include "members.h"
#include "memory.h"
#include "multibyte_text.h"
#include "package_exports.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace classic {

namespace {

// A long name keeps its first bytes and ends in 22 characters of its digest.
constexpr std::int32_t kDigestOffset = 231;
constexpr std::int32_t kDigestCharacters = 22;

bool HasProcedureType(const Symbol* sym) { return sym->type && sym->type->form == kFormProcedure; }

// Routines, forward and external routines, and the methods, constructors and destructors of types.
bool IsRoutineKind(std::int8_t kind) { return kind >= 0 && IsRoutineOrMethodKind(static_cast<std::uint8_t>(kind)); }

TypeRecord* ClassOfTable(Symbol* sym) {
    TypeRecord* type = sym->type;
    if (type && type->form == kFormClassRef) return type->ref.classType;
    if (type && type->form == kFormClass) return type;
    return GetContainerType(sym);
}

TypeRecord* GenericClassOf(TypeRecord* type) {
    return type && IsGenericInstance(type) && type->gen.genericType ? type->gen.genericType : nullptr;
}

// The unit whose namespace a name starts with: a routine's is recorded in its routine type (of
// the generic method an instance was made from), a member of an instance of a generic class
// takes the generic class's unit.
UnitRecord* PrefixUnit(Symbol* sym, std::int8_t kind, UnitRecord* unit) {
    if (IsRoutineKind(kind) && HasProcedureType(sym)) {
        Symbol* origin = sym;
        if (sym->type->gen.typeArgs)
            if (Symbol* generic = GetOrgGenericMethod(sym)) origin = generic;
        UnitRecord* recorded = HasProcedureType(origin) ? origin->type->proc.declUnit : nullptr;
        if (TypeRecord* generic = GenericClassOf(GetContainerType(sym))) recorded = UnitOfType(generic);
        return recorded ? recorded : unit;
    }
    if (kind == kSymClassVmt)
        if (TypeRecord* generic = GenericClassOf(ClassOfTable(sym))) return UnitOfType(generic);
    return unit;
}

void PutRoutineLinkName(Symbol* routine) {
    if (FullNames()) {
        PutChar('@');
        PutFullRoutineName(routine);
        return;
    }
    switch (routine->type->proc.callConv) {
        case kCallRegister:
            PutChar('@');
            PutMethodName(routine);
            break;
        case kCallCdecl:
            PutChar('_');
            PutMethodName(routine);
            break;
        case kCallPascal:
            PutMethodName(routine);
            Utf8StrUpper(nameBuffer.text);
            break;
        case kCallStdcall:
        case kCallSafecall: PutMethodName(routine); break;
        default: break;
    }
}

// Variables, typed constants and other data: a local typed constant under its routine, a member
// under its declaring type, else the source name.
void PutMemberName(Symbol* sym) {
    if (sym->kind == kSymTypedConst && sym->level > 0)
        if (Symbol* routine = GetOuterProcSym(sym)) {
            if (FullNames())
                PutFullRoutineName(routine);
            else
                PutMethodName(routine);
            PutChar('@');
            const char* local = GetLocalName(sym);
            PutSourceName(local ? local : sym->name);
            return;
        }
    if (TypeRecord* container = GetContainerType(sym)) {
        PutQualifiedTypeName(container);
        PutChar('@');
        Symbol* member = FindMember(container, sym);
        PutSourceName(member ? member->name : sym->name);
        return;
    }
    PutSourceName(sym->name);
}

// The name of a type symbol in the debug information.
void PutDebugTypeName(Symbol* sym) {
    TypeRecord* type = sym->type;
    if (QualifiedNames() && !IsSpecialSymEx(nullptr, sym, kSpecialExternalSym)) {
        PutChar('@');
        PutNamespace(UnitOfType(type));
        PutChar('@');
    }
    if (type && type->typeSym) {
        PutQualifiedTypeName(type);
        return;
    }
    auto first = static_cast<unsigned char>(sym->name[0]);
    if (first < 'A' && sym->name[0] != ':') {
        PutText(NamespaceOf(UnitOfType(type)));
        PutChar('_');
    }
    PutSourceName(sym->name);
}

void PutKindText(Symbol* sym, std::int8_t kind, UnitRecord* unit) {
    if (IsRoutineKind(kind) && HasProcedureType(sym)) {
        PutRoutineLinkName(sym);
        return;
    }
    switch (kind) {
        case kSymClassVmt: {
            PutChar('@');
            if (TypeRecord* type = ClassOfTable(sym)) PutQualifiedTypeName(type);
            PutChar('@');
            break;
        }
        case kSymType:
            PutText("@$xp$");
            if (sym->type) PutLengthPrefixedTypeName(sym->type);
            break;
        case kSymUnit:
            PutChar('@');
            PutText("initialization");
            if (FullNames()) PutText("$qqrv");
            break;
        case kSymResString: {
            PutChar(QualifiedNames() ? '@' : '_');
            std::int32_t start = nameBuffer.count;
            PutChar('_');
            PutSourceName(sym->name, start);
            break;
        }
        case kTypeDescriptorName:
            PutChar('#');
            PutText(QualName(unit, sym));
            break;
        case kTypeDescriptorReference:
            PutText("#&");
            PutText(QualName(unit, sym));
            break;
        case kTypeDescriptorPointer:
            PutText("#*");
            PutText(QualName(unit, sym));
            break;
        case kDebugTypeName: PutDebugTypeName(sym); break;
        default:
            PutChar(QualifiedNames() ? '@' : '_');
            PutMemberName(sym);
            break;
    }
}

// A name of kLinkNameMax bytes or more: its first bytes, then the start of the Base64 text of the
// whole name's MD5 digest; a character cut at the end of the kept bytes becomes dots.
void ShortenLongName() {
    if (nameBuffer.count < kLinkNameMax) return;
    MD5State state;
    std::uint8_t digest[16];
    md5_init(&state);
    md5_append(&state, reinterpret_cast<const std::uint8_t*>(nameBuffer.text), nameBuffer.count);
    md5_finish(&state, digest);
    std::string code = platform::Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    std::memcpy(nameBuffer.text + kDigestOffset, code.data(), kDigestCharacters);
    nameBuffer.count = kLinkNameMax;
    std::memset(nameBuffer.text + kLinkNameMax, 0, sizeof nameBuffer.text - kLinkNameMax);
    for (std::int32_t i = kDigestOffset - 1; i >= 0 && static_cast<unsigned char>(nameBuffer.text[i]) >= 0x80; --i)
        nameBuffer.text[i] = '.';
}

}  // namespace

void MangleName(Symbol* sym, std::int8_t kind, UnitRecord* unit, std::uint8_t flags, std::int32_t* length, char* text) {
    InitCppKeyword();
    std::int32_t mark = HZSize(heapZone);
    ResetNameBuffer(flags);
    currentUnit = symtabState.curUnit ? symtabState.curUnit : unit;
    if (QualifiedNames() && unit && sym->kind != kSymType) {
        PutChar('@');
        PutNamespace(PrefixUnit(sym, kind, unit));
    }
    PutKindText(sym, kind, unit);
    if (nameBuffer.count >= kNameBufferSize) InternalError("MA", kMaClassicNameTooLong);
    nameBuffer.text[nameBuffer.count] = '\0';
    ShortenLongName();
    strmaxcpy(text, nameBuffer.text, kLinkNameBufferSize - 1);
    *length = static_cast<std::int32_t>(std::strlen(text));
    HZShrink(heapZone, mark);
}

void MangleExportName(StrBuf* out, UnitRecord* unit, Symbol* sym, int flags) {
    char text[kLinkNameBufferSize];
    std::int32_t length = 0;
    MangleName(sym, static_cast<std::int8_t>(sym->kind), unit, static_cast<std::uint8_t>(flags), &length, text);
    StrBufAppendN(out, text, length);
}

}  // namespace classic

void InstallClassicLinkNames() { packageExportServices.mangleName = classic::MangleExportName; }
