// Units with instances for the recorded-body tests, and the body's unit-file form in memory.

#include "portable_body_fixture.h"

#include <cstring>

#include "attributes.h"
#include "generic_instance_registry.h"
#include "generic_instance_symbols.h"
#include "generic_instances.h"
#include "instance_members.h"
#include "instantiation_entry_points.h"
#include "members.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit_coder.h"

// Sets up a compile in which generic bodies can be recorded, and turns a recorded body into bytes
// and back in memory. The fixture methods swap global compiler state in and out around a test and
// build the concrete types, routine symbols and parameters the tests record. BodyFileImage::Write
// and Read walk the body's tables in one shared item order, so a change to one needs the same
// change in the other. Both run under a Numbering object that sends symbol and type references
// through the image's own tables, which Write fills and Read looks up.
void PortableBodyTest::SetUp() {
    TypeCloneTest::SetUp();
    StartGenInstRegistry();
    // Saved before the next two lines can change the hooks, so TearDown puts back the table that
    // was there before this fixture.
    savedHooks = typeInstantiationHooks;
    InstallInstanceMembers();
    typeInstantiationHooks.instantiateGenericTypeCore = InstantiateGenericTypeCore;
    savedDecLevel = decLevel;
    // Recording happens inside a routine body.
    decLevel = 1;
}

void PortableBodyTest::TearDown() {
    // Undoes SetUp in reverse: the level and hooks go back before the base fixture takes its units
    // down.
    decLevel = savedDecLevel;
    typeInstantiationHooks = savedHooks;
    SetCurrentInstFrame(nullptr);
    TypeCloneTest::TearDown();
}

// Tests that switch to another unit to declare members come back through here. The level is set
// again after Resume, so recording counts as inside a routine whatever Resume leaves there.
void PortableBodyTest::ResumeMain() {
    Resume(main);
    decLevel = 1;
}

// Builds the argument list, makes the instance and its local symbol, and only then instantiates
// it. The optional out parameter receives the instance record, while the return value is what
// instantiation produced from it; callers check that for null.
TypeRecord* PortableBodyTest::Instance(TypeRecord* generic, std::initializer_list<TypeRecord*> args,
                                       TypeRecord** instance) {
    TypeList* head = nullptr;
    // Appending through the tail keeps the arguments in the order given, which matters because
    // they are matched to parameters by position: {Integer, String} stays Integer first. No
    // arguments leaves a null list.
    TypeList** tail = &head;
    for (TypeRecord* t : args) {
        *tail = NewTypeList(t);
        tail = &(*tail)->next;
    }
    TypeRecord* inst = MakeGenericInstTypeImported(generic, head, kGenInstMade);
    MakeGenericInstLocalSymbol(inst);
    if (instance) *instance = inst;
    return InstantiateGenericType(inst);
}

Symbol* PortableBodyTest::MemberNamed(TypeRecord* type, const char* name) {
    // The comparison is exact, including case, and the first member with the name wins. A null
    // type gives null, as does a name that is not found.
    for (Symbol* m = type ? type->st.members : nullptr; m; m = m->next)
        if (std::strcmp(m->name, name) == 0) return m;
    return nullptr;
}

Symbol* PortableBodyTest::Local(std::uint8_t kind, const char* name, TypeRecord* type) {
    Symbol* s = NewSymbol(kind, type, name);
    // The hash and level are filled in by hand because the symbol is not entered in any scope
    // here; level 1 matches the decLevel set by SetUp.
    s->hash = HashName(name);
    s->level = 1;
    return s;
}

Symbol* PortableBodyTest::AddParam(TypeRecord* routineType, std::uint8_t kind, const char* name, TypeRecord* type) {
    Symbol* p = Local(kind, name, type);
    // Walks to the end of the chain, so the order of calls is the order of parameters. The type
    // must be a routine type, since its proc part is used unchecked.
    Symbol** link = &routineType->proc.params;
    while (*link) link = &(*link)->next;
    *link = p;
    return p;
}

namespace {

// The service lambdas capture nothing, so they reach the image through this pointer. It is set
// only while a Numbering object lives.
BodyFileImage* image = nullptr;

// Installs the numbering of the image for the duration of a write or read.
class Numbering {
public:
    // The old services are copied before being replaced, and the rest of the table is reset to
    // defaults. Numbering objects must not nest, because the inner one's destructor clears the
    // image pointer the outer one still needs.
    explicit Numbering(BodyFileImage* owner) : saved_(unitCoderServices) {
        image = owner;
        unitCoderServices = UnitCoderServices{};
        unitCoderServices.symIndex = [](const Symbol* s) { return NumberIn(&image->symbols, s); };
        unitCoderServices.symAt = [](std::uint32_t i) { return NumberedIn(image->symbols, i); };
        unitCoderServices.typeIndex = [](const TypeRecord* t) { return NumberIn(&image->types, t); };
        unitCoderServices.typeAt = [](std::uint32_t i) { return NumberedIn(image->types, i); };
    }
    ~Numbering() {
        unitCoderServices = saved_;
        image = nullptr;
    }

private:
    UnitCoderServices saved_;
};

template <typename T>
T* UnitArray(std::uint32_t n) {
    // A count of 0 still asks for one element. The lists built in Read never set the last next
    // pointer, so they depend on this memory coming back zeroed.
    return static_cast<T*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(T) * (n ? n : 1))));
}

}  // namespace

// Counts go out before the items they cover so that Read can size its tables. Symbols and types
// get their numbers as they are first met, so writing again into the same image keeps earlier
// numbers while the bytes are replaced.
void BodyFileImage::Write(PortableBody* body) {
    Numbering numbering(this);
    AttrCursor c;
    AttrWriterInit(&c, "image");
    // Read refuses an image whose first number is not this 0.
    AttrWrUnSigned(&c, 0);
    AttrWrUnSigned(&c, body->version);
    AttrWrUnSigned(&c, static_cast<std::uint32_t>(body->blobLength));
    AttrWrBuf(&c, body->blob, body->blobLength);
    AttrWrUnSigned(&c, body->wideValues);
    AttrWrUnSigned(&c, body->nodeCount);
    AttrWrUnSigned(&c, body->localSymCount);
    AttrWrSigned(&c, body->rootRef);
    AttrWrUnSigned(&c, body->resultRef);
    AttrWrSigned(&c, body->resultUseCount);
    AttrWrSymRef(&c, body->unitSym);
    AttrWrUnSigned(&c, body->symCount);
    AttrWrSigned(&c, body->baseLine);
    AttrWrSigned(&c, body->lineSpan);
    AttrWrUnSigned(&c, body->lineCount);
    for (std::uint32_t i = 0; i < body->lineCount; ++i) AttrWrSigned(&c, body->lines[i]);
    for (std::uint32_t i = 0; i < body->symCount; ++i) {
        const SymRefEntry& e = body->symRefEntries[i];
        AttrWrSymRef(&c, e.symbol);
        AttrWrUnSigned(&c, e.typeIndex);
        AttrWrSigned(&c, e.fieldNumber);
        AttrWrSigned(&c, e.implementation);
        AttrWrUnSigned(&c, e.methodTypeArgCount);
        for (std::uint32_t k = 0; k < e.methodTypeArgCount; ++k) AttrWrUnSigned(&c, e.methodTypeArgs[k]);
        // A body without usage flags writes 0 for each symbol; Read sets up a flags table
        // regardless, so missing flags come back as zeros.
        AttrWrSigned(&c, body->usageFlags ? body->usageFlags[i] : 0);
    }
    AttrWrUnSigned(&c, body->typeCount);
    for (std::uint32_t i = 0; i < body->typeCount; ++i) {
        const TypeRefEntry& e = body->typeRefs[i];
        // The kind goes first because it tells Read which fields follow.
        AttrWrByte(&c, e.kind);
        switch (e.kind) {
            case kTypeRefSymbolType:
                AttrWrSymRef(&c, e.symbol);
                AttrWrUnSigned(&c, e.depth);
                break;
            case kTypeRefLocalRoutine:
                AttrWrSymRef(&c, e.symbol);
                AttrWrUnSigned(&c, e.depth);
                AttrWrUnSigned(&c, e.index);
                break;
            case kTypeRefPlain: AttrWrTypeRef(&c, e.type); break;
            case kTypeRefGenericParam:
                AttrWrTypeRef(&c, e.type);
                AttrWrUnSigned(&c, e.depth);
                AttrWrUnSigned(&c, e.index);
                break;
            case kTypeRefClassRef:
                AttrWrTypeRef(&c, e.type);
                AttrWrUnSigned(&c, e.depth);
                break;
            case kTypeRefMethodParam:
                AttrWrTypeRef(&c, e.type);
                AttrWrSigned(&c, e.methodFieldNumber);
                AttrWrUnSigned(&c, e.depth);
                AttrWrUnSigned(&c, e.index);
                break;
            // Covers the two open array kinds, which carry just a depth and an index. Read names
            // those kinds one by one and refuses others.
            default:
                AttrWrUnSigned(&c, e.depth);
                AttrWrUnSigned(&c, e.index);
                break;
        }
    }
    // The groups and their symbols are linked lists without stored counts, so each list is walked
    // once to count and once to write. Two groups with 3 and 0 symbols give 2, unit, 3, three
    // symbols, unit, 0.
    std::uint32_t groups = 0;
    for (UnitGroup* g = body->unitGroups; g; g = g->next) ++groups;
    AttrWrUnSigned(&c, groups);
    for (UnitGroup* g = body->unitGroups; g; g = g->next) {
        AttrWrSymRef(&c, g->unitSym);
        std::uint32_t n = 0;
        for (UnitGroupSym* s = g->symbols; s; s = s->next) ++n;
        AttrWrUnSigned(&c, n);
        for (UnitGroupSym* s = g->symbols; s; s = s->next) AttrWrSymRef(&c, s->symbol);
    }
    AttrWrUnSigned(&c, body->paramCount);
    for (std::uint32_t i = 0; i < body->paramCount; ++i) AttrWrUnSigned(&c, body->paramFlags[i]);
    AttrWrByte(&c, body->bodyKind);
    // Must stay the last item: the member reference test finds its two numbers by stepping back
    // two bytes from the end.
    WriteMemberRef(&c, &body->declRef);
    // The bytes are copied out before the cursor's buffer is released.
    bytes.assign(c.data, c.data + c.size);
    AttrWriterFree(&c);
}

PortableBody* BodyFileImage::Read(const char* fileName, Symbol* owner) {
    Numbering numbering(this);
    AttrCursor c;
    AttrReaderInit(&c, bytes.data(), static_cast<std::int32_t>(bytes.size()), fileName);
    PortableBody* body = AllocPortableBody();
    // Clears the body so that its lists start out null and fields not read below have a known
    // value.
    std::memset(body, 0, sizeof(PortableBody));
    body->ownerSym = owner;
    // Nothing returns after AttrCorrupt here or below, because it stops the compile.
    if (AttrRdUnSigned(&c) != 0) AttrCorrupt(&c);
    body->version = AttrRdUnSigned(&c);
    body->blobLength = static_cast<std::int32_t>(AttrRdCount(&c));
    body->blob = UnitArray<std::uint8_t>(static_cast<std::uint32_t>(body->blobLength));
    AttrRdBuf(&c, body->blob, body->blobLength);
    body->wideValues = AttrRdUnSigned(&c);
    body->nodeCount = AttrRdUnSigned(&c);
    body->localSymCount = AttrRdUnSigned(&c);
    body->rootRef = AttrRdSigned(&c);
    body->resultRef = AttrRdUnSigned(&c);
    body->resultUseCount = AttrRdSigned(&c);
    body->unitSym = AttrRdSymRef(&c);
    std::uint32_t symCount = AttrRdCount(&c);
    // Local symbols are counted among the symbol entries, so 3 locals with only 2 entries means
    // damage.
    if (body->localSymCount > symCount) AttrCorrupt(&c);
    body->baseLine = AttrRdSigned(&c);
    body->lineSpan = AttrRdSigned(&c);
    body->lineCount = AttrRdCount(&c);
    body->lines = UnitArray<std::int32_t>(body->lineCount);
    for (std::uint32_t i = 0; i < body->lineCount; ++i) body->lines[i] = AttrRdSigned(&c);
    // Both tables have to exist before the loop below fills them in place.
    PBSetupSymRef(body, symCount);
    PBSetupSymFlagsTab(body, symCount);
    body->symCount = symCount;
    for (std::uint32_t i = 0; i < symCount; ++i) {
        SymRefEntry& e = body->symRefEntries[i];
        e.symbol = AttrRdSymRef(&c);
        e.typeIndex = AttrRdUnSigned(&c);
        e.fieldNumber = AttrRdSigned(&c);
        e.implementation = AttrRdSigned(&c);
        e.methodTypeArgCount = AttrRdCount(&c);
        e.methodTypeArgs = UnitArray<std::uint32_t>(e.methodTypeArgCount);
        for (std::uint32_t k = 0; k < e.methodTypeArgCount; ++k) e.methodTypeArgs[k] = AttrRdUnSigned(&c);
        body->usageFlags[i] = AttrRdSigned(&c);
    }
    std::uint32_t typeCount = AttrRdCount(&c);
    PBSetupTypeRef(body, typeCount);
    body->typeCount = typeCount;
    for (std::uint32_t i = 0; i < typeCount; ++i) {
        TypeRefEntry& e = body->typeRefs[i];
        e.kind = AttrRdByte(&c);
        switch (e.kind) {
            case kTypeRefSymbolType:
                e.symbol = AttrRdSymRef(&c);
                e.depth = AttrRdUnSigned(&c);
                break;
            case kTypeRefLocalRoutine:
                e.symbol = AttrRdSymRef(&c);
                e.depth = AttrRdUnSigned(&c);
                e.index = AttrRdUnSigned(&c);
                break;
            case kTypeRefPlain: e.type = AttrRdTypeRef(&c); break;
            case kTypeRefGenericParam:
                e.type = AttrRdTypeRef(&c);
                e.depth = AttrRdUnSigned(&c);
                e.index = AttrRdUnSigned(&c);
                break;
            case kTypeRefClassRef:
                e.type = AttrRdTypeRef(&c);
                e.depth = AttrRdUnSigned(&c);
                break;
            case kTypeRefMethodParam:
                e.type = AttrRdTypeRef(&c);
                e.methodFieldNumber = AttrRdSigned(&c);
                e.depth = AttrRdUnSigned(&c);
                e.index = AttrRdUnSigned(&c);
                break;
            case kTypeRefOpenArrayIndex:
            case kTypeRefOpenArray:
                e.depth = AttrRdUnSigned(&c);
                e.index = AttrRdUnSigned(&c);
                break;
            default: AttrCorrupt(&c);  // no such kind
        }
    }
    // Indexes into the type table are checked once its size is known.
    for (std::uint32_t i = 0; i < symCount; ++i) {
        const SymRefEntry& e = body->symRefEntries[i];
        // Index 0 is an ordinary entry, not a mark for none: with 3 types, 0 to 2 pass and 3 is
        // damage. An image with symbols but no types is therefore refused.
        if (e.typeIndex >= typeCount) AttrCorrupt(&c);
        for (std::uint32_t k = 0; k < e.methodTypeArgCount; ++k)
            if (e.methodTypeArgs[k] >= typeCount) AttrCorrupt(&c);
    }
    std::uint32_t groups = AttrRdCount(&c);
    // Linking through the tail keeps groups, and the symbols inside them, in file order.
    UnitGroup** groupTail = &body->unitGroups;
    for (std::uint32_t i = 0; i < groups; ++i) {
        auto* g = UnitArray<UnitGroup>(1);
        g->unitSym = AttrRdSymRef(&c);
        std::uint32_t n = AttrRdCount(&c);
        UnitGroupSym** tail = &g->symbols;
        for (std::uint32_t k = 0; k < n; ++k) {
            auto* s = UnitArray<UnitGroupSym>(1);
            s->symbol = AttrRdSymRef(&c);
            *tail = s;
            tail = &s->next;
        }
        *groupTail = g;
        groupTail = &g->next;
    }
    body->paramCount = AttrRdCount(&c);
    body->paramFlags = UnitArray<std::uint32_t>(body->paramCount);
    for (std::uint32_t i = 0; i < body->paramCount; ++i) body->paramFlags[i] = AttrRdUnSigned(&c);
    body->bodyKind = AttrRdByte(&c);
    ReadMemberRef(&c, &body->declRef);
    // Leftover bytes mean that writer and reader disagree about the layout, which catches an item
    // added to Write alone.
    if (AttrRemaining(&c) != 0) AttrCorrupt(&c);
    return body;
}
