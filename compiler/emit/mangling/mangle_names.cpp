// Link names of every kind of entity: routines, virtual method tables and interface tables, type
// information, units, resource strings, variables and constants, and the marked qualified names.

#include "link_names.h"

#include <algorithm>
#include <cstring>

#include "attributes.h"
#include "cpp_keywords.h"
#include "cpp_names.h"
#include "instance_normalisation.h"
#include "mangle_parts.h"
#include "members.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

// The generic type of a generic type or instance.
TypeRecord* GenericTypeOfShaped(TypeRecord* type) {
    // An instance with no recorded generic type comes back as itself, so the result is null only
    // when the argument is.
    return IsGenericInstance(type) && type->gen.genericType ? type->gen.genericType : type;
}

// U of a member: the unit of its declaring type's generic type when that type is generic or a
// generic instance, else the context's.
UnitRecord* MemberUnit(const MangleContext* ctx, TypeRecord* declaring) {
    // The generic type picks the unit, not the instance, so units that instantiate the same
    // generic agree on the namespace in the link name.
    if (declaring && IsGenericShaped(declaring)) return UnitOfType(ctx, GenericTypeOfShaped(declaring));
    return ctx->unit;
}

// U of a type symbol: the unit of the type's generic type or of its generic declaring type.
UnitRecord* TypeUnit(const MangleContext* ctx, TypeRecord* type) {
    if (!type) return ctx->unit;
    if (IsGenericShaped(type)) return UnitOfType(ctx, GenericTypeOfShaped(type));
    // A plain type declared in a generic one goes where that generic type goes. Only the immediate
    // declaring type is looked at.
    if (type->outerType && IsGenericShaped(type->outerType))
        return UnitOfType(ctx, GenericTypeOfShaped(type->outerType));
    return ctx->unit;
}

// Writes "_ZTV" and the type's own name when the symbol has a typed type, else the name of the
// declaring type with an "Intf" component at its end.
void MangleVmt(MangleContext* ctx, Symbol* sym) {
    TypeRecord* type = sym->type;
    PushText(ctx, "_Z");
    NameParam np;
    if (type && type->form != kFormUntyped) {
        // A class reference has no table name of its own and is named after the class it refers
        // to.
        TypeRecord* target = type->form == kFormClassRef ? type->ref.classType : type;
        PushText(ctx, "TV");
        BeginName(&np, ctx, true);
        if (WithNamespaces(ctx)) PushNamespaceComponents(&np, TypeUnit(ctx, target));
        PushTypeNameStr(&np, target);
        EndName(&np);
        return;
    }
    // The interface table of the declaring class.
    TypeRecord* declaring = GetContainerType(sym);
    BeginName(&np, ctx, true);
    if (WithNamespaces(ctx)) PushNamespaceComponents(&np, TypeUnit(ctx, declaring));
    if (declaring) PushTypeNameStr(&np, declaring);
    std::int32_t begin = ctx->length;
    // In the Itanium scheme this is a vendor operator: "v", the operand count 0, then the source
    // name "4Intf". It carries its own length, so it must not go through PushSourceName.
    PushText(ctx, "v04Intf");
    AddComponent(&np, begin, false);
    EndName(&np);
}

// Unlike MangleVmt, this adds the namespace whenever a unit is known, without asking
// WithNamespaces.
void MangleTypeInfo(MangleContext* ctx, Symbol* sym) {
    PushText(ctx, "_ZTR");
    NameParam np;
    BeginName(&np, ctx, true);
    UnitRecord* unit = TypeUnit(ctx, sym->type);
    if (unit) PushNamespaceComponents(&np, unit);
    if (sym->type) PushTypeNameStr(&np, sym->type);
    EndName(&np, true);
}

// Encodes the initialization part as a routine without parameters. Namespace components Foo and
// Bar give "_ZN3Foo3Bar14initializationEv". It reads only the context, so the symbol plays no
// part.
void MangleUnit(MangleContext* ctx) {
    if (WithNamespaces(ctx)) {
        PushText(ctx, "_Z");
        NameParam np;
        BeginName(&np, ctx, true);
        PushNamespaceComponents(&np, ctx->unit);
        std::int32_t begin = ctx->length;
        PushSourceName(ctx, kMangledInitializationName);
        AddComponent(&np, begin, false);
        EndName(&np);
        PushText(ctx, "v");
    } else if (ctx->mode & kMangleCpp) {
        // The 14 is the length of "initialization" written out by hand. This text and the one
        // below must change together with kMangledInitializationName.
        PushText(ctx, "_Z14initializationv");
    } else {
        PushText(ctx, "14initialization");
    }
}

// Resource strings, variables, typed constants and the other data: a local name inside a routine,
// else a plain or nested name of the member that stands for the symbol.
void MangleData(MangleContext* ctx, Symbol* sym, bool resourceString) {
    auto pushName = [&](const char* name) {
        if (resourceString)
            PushResStringName(ctx, name);
        else
            PushSourceName(ctx, name);
    };
    // Only resource strings and typed constants can take a local name. Other data goes on to the
    // member path, whatever its level.
    bool localKind = resourceString || sym->kind == kSymTypedConst;
    Symbol* routine = localKind && sym->level > 0 ? GetOuterProcSym(sym) : nullptr;
    if (routine) {
        // MangleProcName with local 1 adds "Z", the routine and "E", so the whole reads "_ZZ",
        // routine, "E", name.
        PushText(ctx, "_Z");
        MangleProcName(ctx, routine, 1);
        const char* local = GetLocalName(sym);
        PushSourceName(ctx, local ? local : sym->name);
        return;
    }
    TypeRecord* declaring = GetContainerType(sym);
    bool namespaces = WithNamespaces(ctx);
    // Without namespaces or a declaring type the mode alone decides: a variable Count is
    // "_Z5Count" in C++ mode and "5Count" otherwise.
    if (namespaces || declaring || (ctx->mode & kMangleCpp)) PushText(ctx, "_Z");
    if (!namespaces && !declaring) {
        pushName(sym->name);
        return;
    }
    NameParam np;
    BeginName(&np, ctx, true);
    if (namespaces) PushNamespaceComponents(&np, MemberUnit(ctx, declaring));
    if (declaring) PushTypeNameStr(&np, declaring);
    // When the declaring type has no matching member, the symbol's own name is used.
    Symbol* member = declaring ? FindMember(declaring, sym) : nullptr;
    std::int32_t begin = ctx->length;
    pushName(member ? member->name : sym->name);
    AddComponent(&np, begin, false);
    EndName(&np);
}

// The mark for the kind goes in front of "_Z", so it stays outside the encoding. The plain kind
// gets no mark.
void MangleQualName(MangleContext* ctx, Symbol* sym, std::uint8_t kind) {
    switch (kind) {
        case kMangleQualNameStar: PushText(ctx, "#*"); break;
        case kMangleQualNameAmpersand: PushText(ctx, "#&"); break;
        case kMangleQualNameHash: PushText(ctx, "#"); break;
        default: break;
    }
    bool namespaces = WithNamespaces(ctx);
    if (namespaces || (ctx->mode & kMangleCpp)) PushText(ctx, "_Z");
    NameParam np;
    // The name is nested only when namespace components come before it. Otherwise the qualified
    // name is the sole component.
    BeginName(&np, ctx, namespaces);
    if (namespaces) PushNamespaceComponents(&np, MemberUnit(ctx, GetContainerType(sym)));
    std::int32_t begin = ctx->length;
    PushSourceName(ctx, QualName(ctx->unit, sym));
    AddComponent(&np, begin, false);
    EndName(&np);
}

// Chooses by the kind passed in, not by sym->kind, so one symbol can be asked for several names,
// such as its plain and its marked qualified name. A kind not listed is treated as data.
void MangleNameCore(MangleContext* ctx, Symbol* sym, std::uint8_t kind) {
    switch (kind) {
        case kSymClassVmt: MangleVmt(ctx, sym); break;
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
            // A routine symbol without a procedure type has no parameters to encode, so its name
            // goes out as it stands, with no length or prefix.
            if (!sym->type || sym->type->form != kFormProcedure) {
                PushText(ctx, sym->name);
                break;
            }
            MangleProcName(ctx, sym, 0);
            break;
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: MangleProcName(ctx, sym, 0); break;
        case kSymType: MangleTypeInfo(ctx, sym); break;
        case kSymUnit: MangleUnit(ctx); break;
        case kSymResString: MangleData(ctx, sym, true); break;
        case kMangleQualNamePlain:
        case kMangleQualNameStar:
        case kMangleQualNameAmpersand:
        case kMangleQualNameHash: MangleQualName(ctx, sym, kind); break;
        default: MangleData(ctx, sym, false); break;
    }
}

}  // namespace

// The keyword table is set up before any name is written, and each context that is initialised
// here is also finalised here.
void MangleNameSB(StrBuf* out, Symbol* sym, std::uint8_t kind, UnitRecord* unit, std::uint8_t mode) {
    InitCppKeyword();
    MangleContext ctx;
    InitMangleContext(&ctx, out, unit, mode);
    MangleNameCore(&ctx, sym, kind);
    FinalizeMangleContext(&ctx);
}

// The destination needs room for kMangledNameMax characters and the terminator. A longer name is
// cut to that maximum, and the length handed back leaves out the terminator.
void MangleName(Symbol* sym, std::uint8_t kind, UnitRecord* unit, char* destination, std::int32_t* length,
                std::uint8_t mode) {
    // The zone size is noted before mangling and restored at the end, so nothing that mangling
    // places in the heap zone may be kept after this call.
    std::int32_t mark = HZSize(heapZone);
    StrBuf name;
    StrBufInit(&name, &MemAllocator);
    MangleNameSB(&name, sym, kind, unit, mode);
    std::int32_t n = std::min(StrBufLength(&name), kMangledNameMax);
    std::memcpy(destination, name.data, static_cast<std::size_t>(n));
    destination[n] = '\0';
    *length = n;
    StrBufFree(&name);
    HZShrink(heapZone, mark);
}
