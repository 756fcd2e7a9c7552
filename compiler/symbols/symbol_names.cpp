// Display names of symbols and types, and the documentation attached to new symbols.

#include "symbol_names.h"

#include <cstdio>
#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "display_names.h"
#include "members.h"
#include "options.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol_table.h"
#include "type_records.h"

NameServices nameServices;
void ResetNameServices() { nameServices = NameServices{}; }

const char* const nameOfForm[28] = {
    "procedure, untyped pointer or untyped parameter",
    "Boolean",
    "AnsiChar",
    "WideChar",
    "Enumeration",
    "Integer",
    "Pointer",
    "Dynamic array",
    "Class",
    "Class reference",
    "Procedure",
    "Int64",
    "",
    "Set",
    "ShortString",
    "AnsiString",
    "WideString",
    "UnicodeString",
    "Interface",
    "Array",
    "Record",
    "Object",
    "Variant",
    "File",
    "Text",
    "Helper class",
    "Type param",
    "Instantiated",
};

const char* const nameOfRealSubType[6] = {"Real48", "Single", "Double", "Extended", "Comp", "Currency"};

namespace {

char symNameBuffer[256];
char memberNameBuffer[256];
char typeNameBuffers[4][256];
int typeNameRing = 0;

// Copies at most size-1 bytes, never ending inside a UTF-8 sequence.
void CopyOnCharBoundary(char* dst, const char* src, std::size_t size) {
    std::size_t n = std::strlen(src);
    if (n >= size) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool IsVisibleName(const char* name) { return static_cast<unsigned char>(name[0]) > 64; }

}  // namespace

std::uint8_t DefaultCharForm() {
    return (compOptions.featureFlags & kFeatureAnsiMode) ? static_cast<std::uint8_t>(kFormAnsiChar)
                                                         : static_cast<std::uint8_t>(kFormWideChar);
}

std::int32_t NameLengthWithoutArity(const char* name) {
    const char* tick = std::strrchr(name, '`');
    if (!tick) return static_cast<std::int32_t>(std::strlen(name));
    for (const char* p = tick + 1; *p; ++p)
        if (*p < '0' || *p > '9') return static_cast<std::int32_t>(std::strlen(name));
    return static_cast<std::int32_t>(tick - name);
}

const char* SymName(Symbol* sym) {
    if (!sym) return "???";
    Scope* scope = symtabState.curScope;
    if (scope && scope->resultVar == sym && scope->owner) return scope->owner->name;
    if (sym->kind == kSymLabel) return sym->name;
    if (sym->kind == kSymClassVmt) {
        if (sym->name[0] != '.') InternalError("SY", kSyVmtSymbolName);
        // The class name is shortened so that it and the suffix fit the buffer.
        CopyOnCharBoundary(symNameBuffer, sym->name + 1, sizeof symNameBuffer - 4);
        std::strcat(symNameBuffer, "@VMT");
        return symNameBuffer;
    }
    if ((sym->kind == kSymProc || sym->kind == kSymForwardProc) && sym->type && sym->type->form == kFormProcedure &&
        (sym->type->proc.routineFlags & 0x800000) && sym->type->outerType && sym->type->outerType->typeSym &&
        nameServices.operatorDeclName) {
        TypeRecord* owner = sym->type->outerType;
        Symbol* member = FindMember(owner, sym);
        const char* op = member ? nameServices.operatorDeclName(member) : nullptr;
        if (op) {
            std::snprintf(symNameBuffer, sizeof symNameBuffer, "%s.%s", owner->typeSym->name, op);
            return symNameBuffer;
        }
    }
    return sym->name;
}

const char* SymFullMemberName(TypeRecord* type, Symbol* member) {
    if (!type) return member->name;
    const char* typeName = type->typeSym ? type->typeSym->name : GetBuiltInTypeName(type);
    std::snprintf(memberNameBuffer, sizeof memberNameBuffer, "%s.%s", typeName, member->name);
    return memberNameBuffer;
}

const char* SymFullName(Symbol* sym) {
    if (sym->kind >= kSymProc && sym->kind <= kSymStdProc) return sym->name;
    TypeRecord* container = GetContainerType(sym);
    if (container && IsStructuredType(container)) {
        Symbol* member = FindMember(container, sym);
        if (member) return SymFullMemberName(container, member);
    }
    return sym->name;
}

const char* GetBuiltInTypeName(TypeRecord* t) {
    if (t->typeSym && IsVisibleName(t->typeSym->name)) return t->typeSym->name;
    if (t->form == kFormProcedure && (t->proc.routineFlags & 0x10)) return "Procedure of object";
    if (t->form == kFormReal) return t->real.subtype < 6 ? nameOfRealSubType[t->real.subtype] : "Real";
    if (t->form == kFormShortString && t->size < 0) return "OpenString";
    if (t->form == kFormInstantiated) {
        TypeRecord* g = t->gen.genericType;
        if (g && g->typeSym) {
            const char* name = g->typeSym->name;
            if (name[0] == '{' && nameServices.skipUnitNameOfInstantiatedType)
                name = nameServices.skipUnitNameOfInstantiatedType(name);
            return name;
        }
    }
    std::uint8_t charForm = DefaultCharForm();
    if (t->form == charForm && (charForm == kFormAnsiChar || charForm == kFormWideChar)) return "Char";
    return t->form < kFormCount ? nameOfForm[t->form] : "???";
}

const char* GetTypeName(TypeRecord* type) {
    StrBuf sb;
    StrBufInitTemp(&sb, &ExprAllocator, typeNameBuffers[typeNameRing], sizeof typeNameBuffers[0]);
    typeNameRing = (typeNameRing + 1) & 3;
    AppendTypeName(&sb, type);
    return sb.data;
}

void SetSymDoc(Symbol* sym) {
    if (!IsVisibleName(sym->name) || !nameServices.docTakeString) return;
    // Taken newest first and each put at the head: the list ends up in source order.
    while (const char* text = nameServices.docTakeString()) {
        auto* attr = static_cast<TextAttr*>(AttrAlloc(sym, sizeof(TextAttr), kAttrDoc));
        attr->text = AMemDupStr(&UnitAllocator, text);
    }
}
