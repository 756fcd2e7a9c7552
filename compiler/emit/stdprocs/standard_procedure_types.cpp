// The procedure types of standard routines as code insight lists them, with their one-entry cache.

#include "standard_procedure_types.h"

#include <cstdint>
#include <cstring>

#include "memory.h"
#include "standard_routine_ids.h"
#include "standard_routine_table.h"
#include "symbol.h"
#include "type_records.h"

TypeRecord voidType{};

namespace {

std::int64_t lastStdProc = -1;
TypeRecord* lastStdType = nullptr;

constexpr std::uint8_t kSptParamFlags = 2;

// White space of the argument texts: only ASCII bytes count.
bool SptBlank(char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x80 && (b == ' ' || (b >= '\t' && b <= '\r'));
}

void SptFree(TypeRecord* type) {
    if (!type) return;
    for (Symbol* p = type->proc.params; p;) {
        Symbol* next = p->next;
        MemFree(p);
        p = next;
    }
    MemFree(type);
}

Symbol* SptParameter(const char* text, std::size_t length) {
    auto* p = static_cast<Symbol*>(MemAlloc(kSymFixedSize + length + 1));
    std::memset(p, 0, kSymFixedSize);
    p->kind = kSymValParam;
    p->flags = kSptParamFlags;
    p->type = &voidType;
    std::memcpy(p->name, text, length);
    p->name[length] = 0;
    return p;
}

}  // namespace

TypeRecord* GetStdProcType(const Symbol* routine) {
    auto id = static_cast<std::int64_t>(routine->value);
    if (id == lastStdProc) return lastStdType;
    SptFree(lastStdType);
    lastStdType = nullptr;
    lastStdProc = -1;
    auto* type = static_cast<TypeRecord*>(MemAlloc(sizeof(TypeRecord)));
    std::memset(type, 0, sizeof(TypeRecord));
    type->form = kFormProcedure;
    type->proc.resultType = &voidType;
    const char* text = id >= 0 && id < kStdRoutineRows ? stdProcArgs[id] : nullptr;
    Symbol** tail = &type->proc.params;
    if (text && *text) {
        for (const char* p = text;;) {
            while (SptBlank(*p)) ++p;
            const char* end = std::strchr(p, ';');
            if (!end) end = p + std::strlen(p);
            const char* last = end;
            while (last > p && SptBlank(last[-1])) --last;
            *tail = SptParameter(p, static_cast<std::size_t>(last - p));
            tail = &(*tail)->next;
            if (*end != ';') break;
            p = end + 1;
        }
    }
    lastStdProc = id;
    lastStdType = type;
    return type;
}
