// Which of two real types is narrower. Double and Extended share a shape in the x64 library, so the
// name Extended decides between them: a real literal is typed Extended and must prefer an Extended
// parameter to a Double one.

#include "argument_ranks.h"
#include "name_hash.h"
#include "symbol.h"
#include "system_imports.h"
#include "type_records.h"

bool IsExtendedType(const TypeRecord* t) {
    static const char kExtendedName[] = "Extended";
    const Symbol* sym = t ? t->typeSym : nullptr;
    if (!sym || sym->kind == kSymField) return false;
    const std::uint8_t hash = HashName(kExtendedName);
    if (sym->hash != hash || NameCmp(sym->name, kExtendedName) != 0) return false;
    const Symbol* systemSym = ImportFromSystem(hash, kExtendedName);
    if (!systemSym || !systemSym->type) return false;
    return systemSym->type == t || systemSym->type->typeSym == sym;
}

bool IsNarrowerRealType(const TypeRecord* a, const TypeRecord* b) {
    const std::uint8_t aSub = a->real.subtype, bSub = b->real.subtype;
    if (aSub == bSub && a->real.scale == b->real.scale)
        return aSub == kRealDouble && !IsExtendedType(a) && (IsExtendedType(b) || !b->typeSym);
    if (aSub < kRealComp) {
        if (bSub == kRealComp || bSub == kRealCurrency) return a->size <= b->size;
        return a->size < b->size || (a->size == b->size && aSub == kRealDouble && a->real.scale == 0 &&
                                     !IsExtendedType(a) && b->real.scale != 0);
    }
    return aSub == kRealComp || aSub == kRealCurrency;
}
