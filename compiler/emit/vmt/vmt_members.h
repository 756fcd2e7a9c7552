#pragma once
// The questions the method tables ask of a class's members.

#include <cstdint>

#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

// The compile mode of code insight, in which no table is written.
constexpr std::uint8_t kVmtCodeInsightMode = 3;

inline bool IsVmtMethodMember(const Symbol* m) { return m->kind >= kSymMethod && m->kind <= kSymDestructor; }
inline bool IsGenericMethod(const Symbol* m) {
    return m->type && m->type->form == kFormProcedure && m->type->gen.typeParams;
}
inline bool IsAbstractMethod(const Symbol* m) {
    return m->type && m->type->form == kFormProcedure && (m->type->proc.routineFlags & kProcFlagAbstract);
}
// A name the program gave, not one the compiler made ("@" and below begin those).
inline bool HasRegularName(const Symbol* m) { return static_cast<unsigned char>(m->name[0]) > '@'; }

// The virtual methods with indexes 0 and up: a root class counts from its first standard slot,
// so its count stays below 0 while it declares none of its own.
inline std::int32_t VirtualMethodCount(const TypeRecord* type) {
    return type->st.virtualCount > 0 ? type->st.virtualCount : 0;
}

// The level of an ancestor (or inherited interface) whose members are walked: an instance's
// concrete type, or for an open instance inside generic code its generic type.
TypeRecord* AncestorLevel(TypeRecord* t);
