// Named types, routine types and enumerations for the type-check tests.

#include "type_check_fixture.h"

#include "memory.h"
#include "name_hash.h"
#include "string_buffers.h"
#include "symbol_table.h"
#include "type_records.h"

// Supplies the types, routines and enumerations that the type-check tests compare. The base setup
// must run first, since unit A is opened on top of it, and named types are then declared through
// the symbol table.
void TypeCheckTest::SetUp() {
    LookupTest::SetUp();
    unitA = OpenUnit("A");
}

TypeRecord* TypeCheckTest::IntegerType(const char* name) {
    TypeRecord* t = NewOrdRecord();
    InitOrdType(t, kFormInteger, 4, 2, INT32_MIN, INT32_MAX);
    DeclareType(name, t);
    return t;
}

TypeRecord* TypeCheckTest::Pointer(const char* name, TypeRecord* target) {
    TypeRecord* t = NewPointerType(target, nullptr);
    // Without a name the pointer type stays anonymous and cannot be looked up.
    if (name) DeclareType(name, t);
    return t;
}

TypeRecord* TypeCheckTest::Routine(std::uint32_t flags, std::uint8_t callConv, TypeRecord* result) {
    TypeRecord* r = NewProcedureType();
    // Bit 0x02 is set exactly when there is a result type, so the flag and resultType agree.
    r->proc.routineFlags = flags | (result ? 0x02u : 0u);
    r->proc.callConv = callConv;
    r->proc.resultType = result ? result : StdType(kStdUntyped);
    return r;
}

Symbol* TypeCheckTest::Param(TypeRecord* routine, std::uint8_t kind, const char* name, TypeRecord* type,
                             std::uint8_t flags) {
    Symbol* p = NewSymbol(kind, type, name);
    p->flags = flags;
    p->hash = HashName(name);
    // Walks to the end of the chain, so parameters keep the order in which they are added.
    Symbol** tail = &routine->proc.params;
    while (*tail) tail = &(*tail)->next;
    *tail = p;
    routine->proc.paramCount++;
    return p;
}

TypeRecord* TypeCheckTest::Enum(const char* name, std::initializer_list<const char*> literals) {
    Symbol* first = nullptr;
    Symbol** tail = &first;
    std::int64_t value = 0;
    for (const char* l : literals) {
        Symbol* s = Declare(kSymConst, l, nullptr);
        s->value = static_cast<std::uint64_t>(value++);
        // Clears any link left by Declare, so the chain holds only these literals.
        s->next = nullptr;
        *tail = s;
        tail = &s->next;
    }
    // value now equals the number of literals, so three of them give the range 0..2.
    TypeRecord* t = NewEnumType(nullptr, static_cast<std::int32_t>(literals.size()), 0, value - 1, first);
    DeclareType(name, t);
    return t;
}

TypeRecord* TypeCheckTest::BigRecord(const char* name, std::int32_t size) {
    TypeRecord* t = Record(name);
    t->size = size;
    return t;
}
