// Interfaces in run-time type information.

#include "interface_type_records.h"

#include <cstdint>
#include <vector>

#include "attribute_blocks.h"
#include "code_emitters.h"
#include "diagnostics.h"
#include "routine_signatures.h"
#include "symbol.h"
#include "type_info_codes.h"
#include "type_info_output.h"
#include "type_info_predicates.h"
#include "type_records.h"

namespace {

// Writes the interface part of a type record: the fixed fields first, then the methods in
// declaration order. The interface's flags decide whether method entries follow; the method count
// is written in both cases. Each entry is built from the method's procedure type, with hidden
// parameters filtered out before they are counted.
constexpr std::int32_t kMsgTypeHasNoTypeInfo = ErrId(216);  // E2134
constexpr std::uint8_t kIntfMethodInfo = 0x08;

// The range test relies on the order of the symbol kinds from kSymMethod to kSymDestructor.
// Members without a procedure type are left out, so GenIntfMethodEntry can use the type unchecked.
std::vector<Symbol*> InterfaceMethodsInOrder(const TypeRecord* type) {
    std::vector<Symbol*> methods;
    for (Symbol* m : MembersInDeclarationOrder(type))
        if (m->kind >= kSymMethod && m->kind <= kSymDestructor && m->type && m->type->form == kFormProcedure)
            methods.push_back(m);
    return methods;
}

void GenIntfMethodEntry(Symbol* method) {
    TypeRecord* routineType = method->type;
    TypeRecord* result = routineType->proc.resultType;
    // An untyped result counts as none, so such a method is written as a procedure.
    bool function = result && result->form != kFormUntyped;
    std::vector<const Symbol*> params;
    for (const Symbol* p = routineType->proc.params; p; p = p->next)
        if (!IgnorableRttiParameter(p)) params.push_back(p);
    GenShortString(method->name);
    GenByte(function ? 1 : 0);
    GenByte(RttiCallConv(routineType->proc.callConv));
    GenByte(static_cast<std::uint8_t>(params.size()));
    for (const Symbol* p : params) {
        TypeRecord* type = GetParamType(p);
        // The message names the declared type, or <void> when that type is missing or has no
        // symbol.
        if (!HasRTTI(p->type))
            Error(kMsgTypeHasNoTypeInfo, p->type && p->type->typeSym ? p->type->typeSym->name : "<void>");
        GenByte(CalcParamFlags(p));
        GenShortString(p->name);
        GenShortString(ParamTypeName(type));
        GenTypeRef(type);
        GenSymAttr(p);
    }
    if (function) {
        const char* name = result->typeSym ? result->typeSym->name : "";
        GenShortString(name);
        // A result without a name gets an empty string and no pointer at all, while a named result
        // without a record gets a nil pointer. A reader has to look at the name before it expects
        // the pointer.
        if (name[0]) {
            if (HasTypeInfoRecord(result))
                GenTypeRef(result);
            else
                GenNilPointer();
        }
    }
    GenSymAttr(method);
}

}  // namespace

void GenInterfaceData(TypeRecord* type, const Symbol* typeSym) {
    GenTypeRef(type->st.ancestor);
    std::uint8_t flags = type->st.intf.intfFlags;
    GenByte(flags);
    GenBlock(type->st.intf.guid, 16);
    GenDeclUnitString(type);
    std::vector<Symbol*> methods = InterfaceMethodsInOrder(type);
    GenWord(static_cast<std::uint16_t>(methods.size()));
    if (flags & kIntfMethodInfo) {
        GenWord(static_cast<std::uint16_t>(methods.size()));
        for (Symbol* m : methods) GenIntfMethodEntry(m);
    } else {
        // 0xFFFF in place of the second count says that no method entries follow; the first count
        // still gives the number of methods.
        GenWord(0xFFFF);
    }
    GenSymAttr(typeSym);
}
