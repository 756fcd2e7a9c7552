// The writer of the body blob: always the current layout.

#include <cstdint>

#include "body_blobs.h"
#include "options.h"
#include "portable_bodies.h"
#include "unit_coder.h"

namespace {

void WrRaw32(AttrCursor* c, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    AttrWrBuf(c, bytes, 4);
}

void WrU(AttrCursor* c, std::int32_t value) { AttrWrUnSigned(c, static_cast<std::uint32_t>(value)); }

void WrSymRefEntry(AttrCursor* c, const PortableBody* body, std::uint32_t i) {
    const SymRefEntry& e = body->symRefEntries[i];
    AttrWrSymRef(c, e.symbol);
    AttrWrUnSigned(c, e.typeIndex);
    WrU(c, e.fieldNumber);
    WrU(c, e.implementation);
    AttrWrUnSigned(c, e.methodTypeArgCount);
    for (std::uint32_t k = 0; k < e.methodTypeArgCount; ++k) AttrWrUnSigned(c, e.methodTypeArgs[k]);
    WrU(c, body->usageFlags ? body->usageFlags[i] : 0);
}

void WrTypeRefEntry(AttrCursor* c, const TypeRefEntry& e) {
    AttrWrUnSigned(c, e.kind);
    switch (e.kind) {
        case kTypeRefSymbolType:
            AttrWrSymRef(c, e.symbol);
            AttrWrUnSigned(c, e.depth);
            break;
        case kTypeRefLocalRoutine:
            AttrWrSymRef(c, e.symbol);
            AttrWrUnSigned(c, e.depth);
            AttrWrUnSigned(c, e.index);
            break;
        case kTypeRefPlain: AttrWrTypeRef(c, e.type); break;
        case kTypeRefGenericParam:
            AttrWrTypeRef(c, e.type);
            AttrWrUnSigned(c, e.depth);
            AttrWrUnSigned(c, e.index);
            break;
        case kTypeRefClassRef:
            AttrWrTypeRef(c, e.type);
            AttrWrUnSigned(c, e.depth);
            break;
        case kTypeRefMethodParam:
            AttrWrTypeRef(c, e.type);
            AttrWrUnSigned(c, e.depth);
            AttrWrUnSigned(c, e.index);
            WrU(c, e.methodFieldNumber);
            break;
        case kTypeRefOpenArrayIndex:
        case kTypeRefOpenArray:
            AttrWrUnSigned(c, e.depth);
            AttrWrUnSigned(c, e.index);
            break;
        default: break;  // no type: nothing stored
    }
}

}  // namespace

void WriteBodyBlob(AttrCursor* c, Symbol* /*owner*/, const PortableBody* body) {
    AttrWrUnSigned(c, 0);
    AttrWrUnSigned(c, kPortableBodyVersion);
    WrU(c, body->blobLength);
    if (body->blobLength > 0) AttrWrBuf(c, body->blob, body->blobLength);
    AttrWrUnSigned(c, body->wideValues);
    AttrWrUnSigned(c, body->nodeCount);
    AttrWrUnSigned(c, body->localSymCount);
    WrU(c, body->rootRef);
    AttrWrUnSigned(c, body->resultRef);
    AttrWrSigned(c, body->resultUseCount);
    AttrWrSymRef(c, body->unitSym);
    AttrWrUnSigned(c, body->symCount);
    // Lines only travel with local symbol information: without it a body's nodes name line 0, and
    // the expansion takes the call's line.
    if (compOptions.switches['L' - 'A']) {
        WrU(c, body->baseLine);
        WrU(c, body->lineSpan);
        AttrWrUnSigned(c, body->lineCount);
        for (std::uint32_t i = 0; i < body->lineCount; ++i) WrRaw32(c, body->lines[i]);
    } else {
        AttrWrUnSigned(c, 0);
        AttrWrUnSigned(c, 0);
        AttrWrUnSigned(c, 0);
    }
    for (std::uint32_t i = 0; i < body->symCount; ++i) WrSymRefEntry(c, body, i);
    AttrWrUnSigned(c, body->typeCount);
    for (std::uint32_t i = 0; i < body->typeCount; ++i) WrTypeRefEntry(c, body->typeRefs[i]);
    std::uint32_t groups = 0;
    for (const UnitGroup* g = body->unitGroups; g; g = g->next) ++groups;
    AttrWrUnSigned(c, groups);
    for (const UnitGroup* g = body->unitGroups; g; g = g->next) {
        AttrWrSymRef(c, g->unitSym);
        std::uint32_t n = 0;
        for (const UnitGroupSym* s = g->symbols; s; s = s->next) ++n;
        AttrWrUnSigned(c, n);
        for (const UnitGroupSym* s = g->symbols; s; s = s->next) AttrWrSymRef(c, s->symbol);
    }
    AttrWrUnSigned(c, body->paramCount);
    for (std::uint32_t i = 0; i < body->paramCount; ++i) AttrWrUnSigned(c, body->paramFlags[i]);
    AttrWrUnSigned(c, body->bodyKind);
    WriteMemberRef(c, &body->declRef);
}
