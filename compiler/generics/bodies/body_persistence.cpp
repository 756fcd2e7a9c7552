// Which recorded bodies a unit file keeps, and the hooks through which attribute 1 writes, reads
// and copies them and the interface fingerprints take their version.

#include <cstdint>

#include "attributes.h"
#include "body_blobs.h"
#include "body_copies.h"
#include "portable_bodies.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_versions.h"
#include "type_records.h"

namespace {

TypeRecord* RoutineTypeOf(const Symbol* s) {
    TypeRecord* t = s ? s->type : nullptr;
    return t && t->form == kFormProcedure ? t : nullptr;
}

bool HasGenericParams(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }

// The structured type that declares the symbol: a method's outer type, a member's container.
TypeRecord* DeclaringType(const Symbol* s) {
    if (TypeRecord* rt = RoutineTypeOf(s)) return rt->outerType;
    return GetContainerType(s);
}

}  // namespace

int ShouldWriteBodyBlob(Symbol* owner, const PortableBody* body) {
    if (!body || body->blobLength == 0) return 0;
    switch (body->bodyKind) {
        case kBodyRoutine:
            if (HasGenericParams(RoutineTypeOf(owner)) || HasGenericParams(DeclaringType(owner))) return 1;
            break;
        case kBodyTypeConst:
            if (HasGenericParams(DeclaringType(owner))) return 1;
            break;
        case kBodyRoutineConst: return 1;
        default: break;
    }
    // Other units can only expand an inline routine they can see.
    if (!owner || owner->level > 0 || !(owner->flags & kSymFlagInterface)) return 0;
    TypeRecord* rt = owner->kind == kSymProc ? RoutineTypeOf(owner) : nullptr;
    // Where the declaration parser defers the inline directive, the symbol's extended flag says
    // what the routine flag would: a routine declared inline.
    return !rt || (rt->proc.routineFlags & (kProcFlagInlineKept | kProcFlagAutoInline)) != 0 ||
           TestSymFlagsEx(owner, kSymExInline);
}

void InstallBodyBlobs() {
    attrServices.shouldWriteBodyBlob = [](Symbol* owner, void* body) {
        return ShouldWriteBodyBlob(owner, static_cast<PortableBody*>(body));
    };
    attrServices.writeBodyBlob = [](AttrCursor* c, Symbol* owner, void* body) {
        WriteBodyBlob(c, owner, static_cast<PortableBody*>(body));
    };
    attrServices.readBodyBlob = [](AttrCursor* c, Symbol* owner) -> void* { return ReadBodyBlob(c, owner); };
    attrServices.cloneBodyBlob = [](Symbol* owner, void* body) -> void* {
        return CloneBodyBlob(owner, static_cast<PortableBody*>(body));
    };
    symbolVersionServices.inlineBlobVersion = InlineBlobVersion;
}
