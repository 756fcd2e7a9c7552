// The layout's entry points: each builds a fresh context with the map made from its arguments,
// marks the type being declared and its enclosing types as in progress, asks the engine in
// query mode and releases the map; and the per-item layout the end of a type section runs.

#include <vector>

#include "symbol_table.h"
#include "type_layout.h"
#include "type_layout_internals.h"
#include "type_records.h"
#include "type_replace_maps.h"
#include "type_section_items.h"
#include "variant_parts.h"

namespace {

// The generic type whose parameters an argument list binds.
TypeRecord* ParameterOwner(TypeRecord* type) {
    // A bare type parameter has no parameter list of its own, so its arguments are matched against
    // the generic that declares it. For T with the arguments <Integer>, the owner is param.owner,
    // whose parameters the list then binds.
    if (type->form == kFormTypeParam) return type->param.owner;
    if (type->form == kFormInstantiated) return type->gen.genericType;
    return type;
}

// Holds what one layout calculation needs for its whole run: the context, a map of its own and the
// storage of the processing entries. The context points into the other two members, which is why
// copying is deleted: a copy's context would still refer to the original's map and entries.
class EntryScope {
public:
    EntryScope(TypeRecord* type, TypeList* args, TypeReplaceMap* given, TypeRecord* declared) {
        InitContext(&context, nullptr);
        TRMapInitNoHash(&map);
        if (given) {
            context.map = given;
        } else {
            // The caller's map wins and args are then ignored. Otherwise the arguments are entered
            // only when the owner's form can be generic; in the remaining cases the map stays
            // empty and nothing is replaced.
            TypeRecord* owner = ParameterOwner(type);
            if (args && owner && possibleGenericType[owner->form]) TRMapEnterTypeArgs(&map, owner, args);
            context.map = &map;
        }
        // The stack links entries by address, so the vector gets its full length before the first
        // push; growing it later would leave the links dangling.
        std::size_t count = 0;
        for (TypeRecord* t = declared; t; t = t->outerType) ++count;
        entries.resize(count);
        std::size_t i = 0;
        for (TypeRecord* t = declared; t; t = t->outerType) {
            // Instantiated types and types carrying type arguments are not marked, but the walk
            // goes on outwards. With C in B in A and B skipped, entries[0] holds C, entries[1]
            // holds A and entries[2] stays unused.
            if (t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs)) continue;
            CTSPushProcessingType(&context, &entries[i++], t, 1);
        }
    }
    ~EntryScope() {
        // The entries are dropped together instead of being popped one by one. Only the scope's
        // own map is finalized; a map given by the caller remains the caller's.
        context.stack = nullptr;
        TRMapFinalize(&map);
        FinishContext(&context);
    }
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

    CTSContext context;

private:
    TypeReplaceMap map;
    std::vector<CTSProcessingEntry> entries;
};

// Null when no type is being declared; EntryScope then pushes no entries.
TypeRecord* Declared() { return symtabState.contextType; }

std::int32_t SizeAndAlign(TypeRecord* type, TypeList* args, TypeReplaceMap* map, std::int32_t* align) {
    EntryScope scope(type, args, map, Declared());
    std::int32_t cacheable = 1;
    return CalcTypeSize(&scope.context, type, align, &cacheable, kLayoutQuery);
}

// The caller owns info and can read more than the returned size from it afterwards, as
// GetVmtPtrOff does.
std::int32_t Instance(TypeRecord* type, TypeList* args, TypeReplaceMap* map, CalcInstanceInfo* info) {
    EntryScope scope(type, args, map, Declared());
    InitCalcInstanceInfo(info);
    return CalcInstanceSize(&scope.context, info, nullptr, type, kLayoutQuery);
}

}  // namespace

std::int32_t GetTypeSize(TypeRecord* type, TypeList* args) {
    std::int32_t align = 1;
    return SizeAndAlign(type, args, nullptr, &align);
}

std::int32_t GetTypeSizeAndAlign(TypeRecord* type, TypeList* args, std::int32_t* align) {
    return SizeAndAlign(type, args, nullptr, align);
}

std::int32_t GetTypeAlign(TypeRecord* type, TypeList* args) {
    std::int32_t align = 1;
    SizeAndAlign(type, args, nullptr, &align);
    return align;
}

std::int32_t GetTypeAlignM(TypeRecord* type, TypeReplaceMap* map) {
    std::int32_t align = 1;
    // A null map is replaced by an empty one, so the type is measured with its parameters left as
    // they are.
    TypeReplaceMap empty{};
    SizeAndAlign(type, nullptr, map ? map : &empty, &align);
    return align;
}

std::int32_t GetInstanceSize(TypeRecord* type, TypeList* args) {
    CalcInstanceInfo info;
    return Instance(type, args, nullptr, &info);
}

std::int32_t GetInstanceSizeM(TypeRecord* type, TypeReplaceMap* map) {
    CalcInstanceInfo info;
    TypeReplaceMap empty{};
    return Instance(type, nullptr, map ? map : &empty, &info);
}

std::int32_t GetVmtPtrOff(TypeRecord* type, TypeList* args) {
    CalcInstanceInfo info;
    Instance(type, args, nullptr, &info);
    return info.vmtPtrOffset;
}

std::int32_t GetUnionAlign(TypeRecord* record, VariantLabel* labels, TypeList* args) {
    EntryScope scope(record, args, nullptr, Declared());
    CalcInstanceInfo info;
    InitCalcInstanceInfo(&info);
    std::int32_t align = 1, cacheable = 1;
    // Only the alignment is wanted, so the branches are laid out from offset 0 and the returned
    // end offset is dropped.
    CalcVariantRecord(&scope.context, &info, record, labels, 0, kLayoutQuery, &align, &cacheable);
    return align;
}

void UpdateTypeSize(TypeRecord* type) {
    std::int32_t align = 1;
    TypeReplaceMap empty{};
    std::int32_t size = SizeAndAlign(type, nullptr, &empty, &align);
    SetTypeSizeAndAlignCode(type, size, EncodeAlignCode_Func(align));
}

std::int32_t CalcFieldSelectorOffset(TypeRecord* type, Symbol* field, TypeReplaceMap* map) {
    TypeReplaceMap empty{};
    EntryScope scope(type, nullptr, map ? map : &empty, Declared());
    return CalcFieldSelectorOffsetCore(&scope.context, type, field);
}

std::int32_t GetFieldOffset(TypeRecord* type, Symbol* field, TypeList* args, TypeRecord** typeOut) {
    EntryScope scope(type, args, nullptr, Declared());
    // The arguments are already bound in the scope's map, hence the null argument list here.
    return CalcFieldOffset(&scope.context, type, field, nullptr, typeOut);
}

void LayOutInstantiatedType(TypeRecord* type) {
    TypeReplaceMap empty{};
    // No type is marked as in progress here, whatever declaration the parser is in.
    EntryScope scope(type, nullptr, &empty, nullptr);
    CalcInstanceInfo info;
    InitCalcInstanceInfo(&info);
    // Has to outlive the calculation below, since it makes a size error name this instance.
    InstantiatedLayoutScope reporting(type);
    CalcAggregateSize(&scope.context, &info, type, kLayoutFinal);
}

void CalcTypeSectionItemLayout(TypeRecord* type, int mode) {
    TypeReplaceMap empty{};
    // Marks the type itself and its enclosing types, not the parser's current context type,
    // because this can run when the section ends.
    EntryScope scope(type, nullptr, &empty, type);
    CalcInstanceInfo info;
    InitCalcInstanceInfo(&info);
    CalcInstanceSize(&scope.context, &info, FindTypeSectionItem(type), type, mode);
}
