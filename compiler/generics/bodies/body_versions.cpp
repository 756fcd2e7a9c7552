// The fingerprint of a stored body. It enters the interface fingerprint of its symbol, so that a
// unit that expanded an inline routine is compiled again when the body changes. Every constant and
// step belongs to the unit file format: other compilers compare the numbers. All arithmetic wraps
// modulo 2^32.

#include <cstdint>

#include "attributes.h"
#include "body_blobs.h"
#include "helper_interfaces.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_versions.h"

namespace {

// Boils a recorded body down to one number: InlineBlobVersion gathers the header fields, the
// blob's bytes and the symbol references in b, the type references in d and the unit groups in e,
// then weights the three. Symbols enter by kind and name through SymbolVersion. The sum of a table
// starts from three times its entry count and is multiplied up after an entry, so the order of
// entries counts too. TypesPart also adds to b, so b needs its start value before that call and is
// final only after it.
std::uint32_t SymbolsPart(const PortableBody* body) {
    std::uint32_t c = 3u * body->symCount;
    for (std::uint32_t i = 0; i < body->symCount; ++i) {
        const SymRefEntry& e = body->symRefEntries[i];
        if (e.symbol) c += 11u * SymbolVersion(e.symbol);
        c += 13u * e.typeIndex + 17u * static_cast<std::uint32_t>(e.fieldNumber) +
             19u * static_cast<std::uint32_t>(e.implementation) + 23u * e.methodTypeArgCount;
        for (std::uint32_t k = 0; k < e.methodTypeArgCount; ++k) c += 29u * e.methodTypeArgs[k];
        std::uint32_t flags = body->usageFlags ? static_cast<std::uint32_t>(body->usageFlags[i]) : 0u;
        // One entry with no symbol, type index 2, flags 1 and the rest 0: c starts at 3, grows by
        // 26 to 29 and becomes 5 * (29 + 31) = 300.
        c = 5u * (c + 31u * flags);
    }
    return c;
}

// The kinds add to the body's sum, the rest to the table's.
std::uint32_t TypesPart(const PortableBody* body, std::uint32_t* b) {
    std::uint32_t d = 3u * body->typeCount;
    for (std::uint32_t i = 0; i < body->typeCount; ++i) {
        const TypeRefEntry& e = body->typeRefs[i];
        *b += 7u * e.kind;
        switch (e.kind) {
            case kTypeRefSymbolType: d += 11u * SymbolVersion(e.symbol) + 13u * e.depth; break;
            case kTypeRefLocalRoutine: d += 11u * SymbolVersion(e.symbol) + 13u * e.depth + 17u * e.index; break;
            case kTypeRefPlain:
                if (e.type) d += 11u * TypeVersion(e.type);
                break;
            case kTypeRefGenericParam: d += 11u * TypeVersion(e.type) + 13u * e.depth + 17u * e.index; break;
            case kTypeRefClassRef: d += 11u * TypeVersion(e.type) + 13u * e.depth; break;
            case kTypeRefMethodParam:
                d += 11u * TypeVersion(e.type) + 13u * e.depth + 17u * e.index +
                     19u * static_cast<std::uint32_t>(e.methodFieldNumber);
                break;
            case kTypeRefOpenArrayIndex:
            case kTypeRefOpenArray: d += 13u * e.depth + 17u * e.index; break;
            default: break;
        }
        // Runs for unlisted kinds too: such an entry adds nothing to d itself but still shifts
        // what came before it.
        d *= 5u;
    }
    return d;
}

std::uint32_t UnitUsesPart(const PortableBody* body) {
    std::uint32_t groups = 0;
    for (const UnitGroup* g = body->unitGroups; g; g = g->next) ++groups;
    std::uint32_t e = 3u * groups;
    for (const UnitGroup* g = body->unitGroups; g; g = g->next) {
        if (g->unitSym) e += 17u * NameVersion(g->unitSym->name);
        std::uint32_t n = 0;
        for (const UnitGroupSym* s = g->symbols; s; s = s->next) ++n;
        e += 7u * n;
        // Equal to 5 * (e + 11 * version). The factor also scales what earlier groups left in e,
        // so the place of a symbol in the lists matters.
        for (const UnitGroupSym* s = g->symbols; s; s = s->next) e = 5u * e + 55u * SymbolVersion(s->symbol);
        e *= 13u;
    }
    return e;
}

}  // namespace

std::uint32_t SymbolVersion(const Symbol* symbol) {
    if (!symbol) return 0;  // an unresolved reference of a damaged body counts as nothing
    // Nothing but kind and name goes in: a referenced symbol may change its type or value without
    // moving this number.
    return 61u * SymKindVersion(symbol->kind) + 67u * NameVersion(symbol->name);
}

std::uint32_t InlineBlobVersion(Symbol* owner) {
    auto* attr = static_cast<SymbolAttr*>(GetAttr(owner, kAttrSymbol));
    // 0 stands for no stored inline body. The flag is tested before inlineBody is read as a
    // PortableBody.
    if (!attr || !(attr->flagsEx & kSymExInlineBody)) return 0;
    auto* body = static_cast<const PortableBody*>(attr->inlineBody);
    if (!ShouldWriteBodyBlob(owner, body)) return 0;
    std::uint32_t b = 3u * static_cast<std::uint32_t>(body->blobLength) +
                      5u * DataVersion(body->blob, body->blobLength) + 7u * body->nodeCount +
                      11u * body->localSymCount + 13u * static_cast<std::uint32_t>(body->rootRef) +
                      17u * body->resultRef;
    if (body->unitSym) b += 19u * NameVersion(body->unitSym->name);
    b += 23u * SymbolsPart(body);
    std::uint32_t d = TypesPart(body, &b);
    std::uint32_t e = UnitUsesPart(body);
    return 3007u * e + 2813u * d + 97u * b;
}
