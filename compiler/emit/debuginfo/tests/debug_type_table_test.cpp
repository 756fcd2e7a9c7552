// The debug type table: the fixed indices of primitive types, the records of every other type
// with the reference records var parameters need, classes behind their reference, interfaces with
// their shapes, numeric leaves, the table's growth and the internal errors; types from whole
// compiles through the library's start and made by hand, read back from the block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_info_fixture.h"
#include "debug_names.h"
#include "debug_record_bytes.h"
#include "debug_type_table.h"
#include "import_links.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

using DebugTypeTableTest = DebugInfoTest;

// Gives the kinds of a list's sub-records as decimal text, in list order, so a whole member layout
// can be compared in one expectation. A null list, which is what an unresolved index reads back
// as, gives an empty vector, so the comparison fails instead of crashing.
std::vector<std::string> SubKinds(const DebugRecordView* list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (const DebugRecordView& s : list->subs) out.push_back(std::to_string(s.kind));
    return out;
}

// The variables are compiled from source and their types written into one block. The expected
// indices are plain numbers below the table's base, so these types take no record of their own.
TEST_F(DebugTypeTableTest, PrimitiveTypesKeepTheirFixedIndices) {
    ASSERT_NE(CompileTypes("",
                           "vI: Integer; vC: Cardinal; vB: Byte; vS: ShortInt; vL: Int64; vBo: Boolean; "
                           "vA: AnsiChar; vW: WideChar; vSi: Single; vD: Double; vE: Extended; vR: Real48; "
                           "vCu: Currency; vF: file; vU: UInt64; vWo: Word; vSm: SmallInt; vP: Pointer; "
                           "vSub: 0..100;"),
              nullptr)
        << ::testing::PrintToString(Messages());
    // The index is the same in both layouts except for Extended, which has its own index when
    // kPacked is set and shares Double's 65 otherwise. The untyped file has index 0.
    struct Case {
        const char* var;
        std::uint32_t index;
    } cases[] = {
        {"vI", 116},
        {"vC", 117},
        {"vB", 32},
        {"vS", 16},
        {"vL", 118},
        {"vBo", 48},
        {"vA", 97},
        {"vW", 113},
        {"vSi", 64},
        {"vD", 65},
        {"vE", kPacked ? 66u : 65u},
        {"vR", 68},
        {"vCu", 4},
        {"vF", 0},
        {"vU", 119},
        {"vWo", 115},
        {"vSm", 114},
    };
    std::vector<TypeRecord*> types;
    for (const Case& c : cases) {
        // Stops here on a missing variable, because a null type handed to the block would raise an
        // internal error and hide which name was at fault.
        ASSERT_NE(TypeOf(c.var), nullptr) << c.var;
        types.push_back(TypeOf(c.var));
    }
    // Added after the loop so that indices[i] still lines up with cases[i], and the subrange is
    // the last element.
    types.push_back(TypeOf("vSub"));
    std::vector<std::uint32_t> indices;
    DebugInfoReader r = TypesBlock(types, &indices);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(indices.size(), types.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(indices[i], cases[i].index) << cases[i].var;
    // A one-byte 0..100 is a subrange of the unsigned byte.
    const DebugRecordView* sub = r.Type(indices.back());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->kind, kDbgLeafSubrange);
    EXPECT_EQ(sub->F("base"), 32);
    EXPECT_EQ(sub->F("low"), 0);
    EXPECT_EQ(sub->F("high"), 100);
    EXPECT_EQ(sub->F("size"), 1);
}

// A block with no types asked for holds just the fixed slots: the empty argument list in slot 0,
// then one reference for each primitive in a set order.
TEST_F(DebugTypeTableTest, FixedSlotsAreTheEmptyArgumentListAndReferencesToPrimitives) {
    DebugInfoReader r = TypesBlock({}, nullptr);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.types.size(), kDbgFixedSlots);
    EXPECT_EQ(r.types[0].kind, kDbgLeafArgList);
    EXPECT_EQ(r.types[0].F("count"), 0);
    // The position in this array decides the index of the reference. Integer, 116, is at i = 7, so
    // its reference is record 8 of the table and has index 0x1001 + 7 = 0x1008. Inserting or
    // moving an entry shifts every later reference.
    const std::uint32_t order[] = {3, 97, 113, 16, 32, 114, 115, 116, 117, 118, 119, 64, 68, 65, 66, 48, 49, 50};
    for (std::uint32_t i = 0; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(r.types[i + 1].kind, kDbgLeafPointer);
        EXPECT_EQ(r.types[i + 1].F("attr"), 0x2A);
        EXPECT_EQ(r.types[i + 1].F("target"), order[i]);
        EXPECT_EQ(VarTypeOfType(order[i]), 0x1001 + i);
    }
    // Currency has no reference among the fixed slots, so a var parameter of it falls back to the
    // untyped reference.
    EXPECT_EQ(VarTypeOfType(kDbgTypeCurrency), kDbgTypeUntypedRef);
    // For an index beyond the fixed slots the answer is simply the one before it, which holds only
    // if the reference was written directly in front of its type.
    EXPECT_EQ(VarTypeOfType(0x1234), 0x1233u);
}

// An instantiated type takes the index of the type it resolves to. Unresolved instances, type
// parameters, text files and helpers get 0, meaning no type record, and raise no error.
TEST_F(DebugTypeTableTest, TypesWithoutRecordsAndInstancesResolve) {
    TypeRecord* rec = NewType(kFormRecord, 4);
    rec->typeSym = NewSym(kSymType, "TInst", rec);
    TypeRecord* instance = NewType(kFormInstantiated, 4);
    // With resolved set, the instance must share the record's index and add no second record. The
    // instance below leaves it unset.
    instance->inst.resolved = rec;
    TypeRecord* pending = NewType(kFormInstantiated, 4);
    pending->debugIndex = 0x1005;  // stale: indices are given afresh for every block
    TypeRecord* param = NewType(kFormTypeParam, 0);
    TypeRecord* text = NewType(kFormText, 0);
    TypeRecord* helper = NewType(kFormHelper, 0);
    std::vector<std::uint32_t> ix;
    DebugInfoReader r = TypesBlock({rec, instance, pending, param, text, helper}, &ix);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(ix.size(), 6u);
    EXPECT_GE(ix[0], kDbgTypeTableBase);
    EXPECT_EQ(ix[1], ix[0]);
    // The resolved index is also stored in the instance itself, not just returned.
    EXPECT_EQ(instance->debugIndex, ix[0]);
    EXPECT_EQ(ix[2], 0u);
    // The stale 0x1005 has to be overwritten even though the answer is 0; otherwise a later reader
    // of debugIndex would take it for a valid record.
    EXPECT_EQ(pending->debugIndex, 0u);
    EXPECT_EQ(ix[3], 0u);
    EXPECT_EQ(ix[4], 0u);
    EXPECT_EQ(ix[5], 0u);
    // A second block numbers afresh: an index kept from the first is not trusted.
    rec->debugIndex = 0x1FFF;
    // The record is the first type asked for in both blocks, so a fresh numbering gives it the
    // same index again. If the planted 0x1FFF were believed, that value would come back instead.
    std::vector<std::uint32_t> again;
    TypesBlock({rec}, &again);
    EXPECT_EQ(again, std::vector<std::uint32_t>{ix[0]});
}

// The reference to a named type sits one index before the type, which lets a var parameter find it
// by subtracting one.
TEST_F(DebugTypeTableTest, NamedRecordAsVarParameterHasItsReferenceJustBefore) {
    ASSERT_NE(CompileTypes("TRec = record A: Integer; B: Byte; end;\n"
                           "TProc = procedure(var R: TRec; X: Integer);"),
              nullptr)
        << ::testing::PrintToString(Messages());
    std::vector<std::uint32_t> ix;
    DebugInfoReader r = TypesBlock({TypeOf("TRec"), TypeOf("TProc")}, &ix);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    const DebugRecordView* rec = r.Type(ix[0]);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->kind, kDbgLeafRecord);
    EXPECT_EQ(r.Name(rec->F("name")), "TRec");
    EXPECT_EQ(rec->F("count"), 2);
    // A takes bytes 0 to 3 and B byte 4; the record is then padded to a multiple of four, so its
    // size is 8.
    EXPECT_EQ(rec->F("size"), 8);
    const DebugRecordView* fields = r.Type(rec->F("fields"));
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->subs.size(), 2u);
    EXPECT_EQ(r.Name(fields->subs[1].F("name")), "B");
    EXPECT_EQ(fields->subs[1].F("type"), 32);
    EXPECT_EQ(fields->subs[1].F("offset"), 4);

    const DebugRecordView* proc = r.Type(ix[1]);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->kind, kDbgLeafProcedure);
    // This is the debug code for calling convention 0, the one a routine type has when the source
    // names none.
    EXPECT_EQ(proc->F("cc"), 12);
    EXPECT_EQ(proc->F("count"), 2);
    // A procedure returns nothing, and that is written as the primitive type 3.
    EXPECT_EQ(proc->F("result"), 3);
    const DebugRecordView* args = r.Type(proc->F("args"));
    ASSERT_NE(args, nullptr);
    // The argument list is written straight after the procedure record that uses it.
    EXPECT_EQ(proc->F("args"), ix[1] + 1);
    // The var parameter R appears as the reference at ix[0] - 1, while X, passed by value, appears
    // as the plain Integer index.
    EXPECT_EQ(args->list, (std::vector<std::uint32_t>{ix[0] - 1, 116}));
    const DebugRecordView* ref = r.Type(ix[0] - 1);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->kind, kDbgLeafPointer);
    EXPECT_EQ(ref->F("attr"), 0x2A);
    EXPECT_EQ(ref->F("target"), ix[0]);
}

// A routine's own type is no named type: it gets no reference slot in front of it, whether the unit
// was compiled in the job or read from its unit file (whose routine types are named by their
// routines: each took a slot in front, and the table of an image so linked grew apart).
TEST_F(DebugTypeTableTest, RoutineTypesOfAUnitReadFromItsFileHaveNoSlotInFront) {
    // As the library's start: a unit read from its file has its imports linked to the units it uses.
    InstallImportLinking();
    Source("U",
           "unit U; interface procedure Add(N: Integer); function Two(var X: Integer): Integer;\n"
           "implementation procedure Add(N: Integer); begin end;\n"
           "function Two(var X: Integer): Integer; begin Two := X; end; end.");
    Source("P", "program P; uses U; var X: Integer; begin Add(Two(X)); end.");
    std::vector<std::uint32_t> compiled;
    // The order of the passes matters: the first fills compiled and leaves the unit file behind,
    // the second reads that file and compares against compiled.
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "read from its file" : "compiled in the job");
        if (fromFile) {
            // Both steps are needed to force the second pass onto the unit file. Releasing the
            // units drops the copy in memory, and erasing the source leaves nothing to compile U
            // from.
            ReleaseCompiledUnits();
            host.files.erase("U.pas");
        }
        ASSERT_NE(Compile("P"), nullptr) << ::testing::PrintToString(Messages());
        UnitRecord* unit = FindCompiledUnit("U");
        ASSERT_NE(unit, nullptr);
        std::vector<TypeRecord*> types;
        for (const char* name : {"Add", "Two"}) {
            // The types are taken from the unit's own symbols, so the second pass really asks for
            // types that were read from the file.
            Symbol* routine = Own(unit, name);
            ASSERT_NE(routine, nullptr) << name;
            types.push_back(routine->type);
        }
        std::vector<std::uint32_t> ix;
        // Both passes ask for Add and then Two. One extra slot in front of Add would raise both
        // indices by one and make the final comparison fail.
        DebugInfoReader r = TypesBlock(types, &ix);
        EXPECT_EQ(r.problems, std::vector<std::string>{});
        ASSERT_EQ(ix.size(), 2u);
        const DebugRecordView* two = r.Type(ix[1]);
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(two->kind, kDbgLeafProcedure);
        if (fromFile)
            EXPECT_EQ(ix, compiled);
        else
            compiled = ix;
        // The type table and name pool are shut down at the end of a pass so that the next one
        // starts without their contents. This must come after the last use of the types and of the
        // reader's results.
        ShutdownTypeTab();
        ShutdownNamePool();
    }
}

// Checks the whole run of records a class produces, then how a descendant and a class reference
// point back into it.
TEST_F(DebugTypeTableTest, ClassIndexIsAReferenceAndItsRecordFollows) {
    ASSERT_NE(CompileTypes("TBase = class\n"
                           "  F: Integer;\n"
                           "  procedure M; virtual;\n"
                           "  constructor Create;\n"
                           "  destructor Done; virtual;\n"
                           "  property P: Integer read F write F;\n"
                           "end;\n"
                           "TChild = class(TBase) G: Byte; end;\n"
                           "TBaseRef = class of TBase;",
                           "",
                           "procedure TBase.M; begin end; constructor TBase.Create; begin end;\n"
                           "destructor TBase.Done; begin end;"),
              nullptr)
        << ::testing::PrintToString(Messages());
    TypeRecord* base = TypeOf("TBase");
    std::vector<std::uint32_t> ix;
    DebugInfoReader r = TypesBlock({base, TypeOf("TChild"), TypeOf("TBaseRef")}, &ix);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    // The records are counted from here: b is the reference, b + 1 the class, b + 2 its field
    // list, b + 3 to b + 5 the method lists of M, Create and Done, and b + 6 the property.
    std::uint32_t b = ix[0];
    const DebugRecordView* ref = r.Type(b);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->kind, kDbgLeafPointer);
    EXPECT_EQ(ref->F("attr"), 0x2A);
    EXPECT_EQ(ref->F("target"), b + 1);
    const DebugRecordView* cls = r.Type(b + 1);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->kind, kDbgLeafClass);
    EXPECT_EQ(r.Name(cls->F("name")), "TBase");
    EXPECT_EQ(cls->F("props"), 0x0102);
    EXPECT_EQ(cls->F("size"), static_cast<std::int64_t>(base->st.cls.instanceSize));
    EXPECT_EQ(cls->F("fields"), b + 2);
    // Counts the declared members F, M, Create, Done and P. The field list has seven entries
    // because the method table pointer and the ancestor come first and are not counted.
    EXPECT_EQ(cls->F("count"), 5);
    const DebugRecordView* list = r.Type(b + 2);
    ASSERT_NE(list, nullptr);
    // In order: method table pointer, ancestor, F, the three methods, P. The property has the same
    // kind as a field, 1030, and is told apart by its type, which leads to a property record.
    EXPECT_EQ(SubKinds(list), (std::vector<std::string>{"1034", "1024", "1030", "1032", "1032", "1032", "1030"}));
    // Guards the indexing below while still letting the checks on the descendant and the class
    // reference run when the list has another length.
    if (list->subs.size() == 7) {
        EXPECT_EQ(list->subs[0].F("offset"), base->st.cls.vmtOffset);
        // The ancestor is TObject's class record, behind its reference.
        const DebugRecordView* ancestor = r.Type(list->subs[1].F("type"));
        ASSERT_NE(ancestor, nullptr);
        EXPECT_EQ(ancestor->kind, kDbgLeafClass);
        EXPECT_EQ(r.Name(ancestor->F("name")), "TObject");
        EXPECT_EQ(list->subs[2].F("type"), 116);
        EXPECT_EQ(list->subs[2].F("attr"), 3);
        // Method lists, then the property record, follow the field list in member order.
        const DebugRecordView* m = r.Type(list->subs[3].F("list"));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(list->subs[3].F("list"), b + 3);
        EXPECT_EQ(m->kind, kDbgLeafMethodList);
        // The bit 0x10 is set for the virtual methods M and Done and clear for Create.
        EXPECT_EQ(m->F("attr") & 0x10, 0x10);
        EXPECT_EQ(m->F("vtoffset"), 0);
        const DebugRecordView* methodType = r.Type(m->F("type"));
        ASSERT_NE(methodType, nullptr);
        EXPECT_EQ(methodType->kind, kDbgLeafMethodType);
        // Both the class and Self name the class record, b + 1, and not the reference at b that
        // other types use for the class.
        EXPECT_EQ(methodType->F("class"), b + 1);
        EXPECT_EQ(methodType->F("self"), b + 1);
        // M declares no parameters, so it uses the shared empty list; Self is not listed as an
        // argument.
        EXPECT_EQ(methodType->F("args"), kDbgEmptyArgListType);
        const DebugRecordView* ctor = r.Type(list->subs[4].F("list"));
        ASSERT_NE(ctor, nullptr);
        // The mask 0x0C10 keeps the constructor, destructor and virtual bits. A static constructor
        // leaves 0x0400; the virtual destructor below leaves 0x0800 + 0x10 = 0x0810.
        EXPECT_EQ(ctor->F("attr") & 0x0C10, 0x0400);
        const DebugRecordView* dtor = r.Type(list->subs[5].F("list"));
        ASSERT_NE(dtor, nullptr);
        EXPECT_EQ(dtor->F("attr") & 0x0C10, 0x0810);
        // Done is the second virtual method, one slot after M. The step between slots is 4 here
        // whatever kPacked says.
        EXPECT_EQ(dtor->F("vtoffset"), m->F("vtoffset") + 4);
        const DebugRecordView* prop = r.Type(list->subs[6].F("type"));
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(list->subs[6].F("type"), b + 6);
        EXPECT_EQ(prop->kind, kDbgLeafProperty);
        EXPECT_EQ(prop->F("type"), 116);
        // Read and write through the field: its offset, and neither accessor flag.
        EXPECT_EQ(prop->F("flags"), 0);
        EXPECT_EQ(prop->F("read"), list->subs[2].F("offset"));
        EXPECT_EQ(prop->F("write"), list->subs[2].F("offset"));
        // A property without index parameters has 0 here, not the index of the empty argument
        // list.
        EXPECT_EQ(prop->F("args"), 0);
    }
    // The descendant names TBase's class record as its base.
    const DebugRecordView* child = r.Type(ix[1] + 1);
    // A descendant's index is a reference too, so its class record is again one further on.
    ASSERT_NE(child, nullptr);
    const DebugRecordView* childList = r.Type(child->F("fields"));
    ASSERT_NE(childList, nullptr);
    ASSERT_GE(childList->subs.size(), 2u);
    EXPECT_EQ(childList->subs[1].kind, kDbgSubBaseClass);
    EXPECT_EQ(childList->subs[1].F("type"), b + 1);
    EXPECT_EQ(childList->subs[1].F("attr"), 3);
    // The class reference names the class and a shape of its virtual methods.
    const DebugRecordView* classRef = r.Type(ix[2]);
    ASSERT_NE(classRef, nullptr);
    EXPECT_EQ(classRef->kind, kDbgLeafClassRef);
    // Here the class is named through its reference, b, unlike the ancestor entry above, which
    // names the class record b + 1.
    EXPECT_EQ(classRef->F("class"), b);
    const DebugRecordView* shape = r.Type(classRef->F("shape"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, kDbgLeafShape);
    EXPECT_EQ(shape->F("count"), base->st.virtualCount);
    // M and Done are the virtual methods; the constructor is static and adds none.
    EXPECT_EQ(base->st.virtualCount, 2);
}

// An interface is written like a class, but its shape comes before the field list: the reference
// at ix[0], then the class, the shape and the list.
TEST_F(DebugTypeTableTest, InterfaceOfTenMethodsHasAShapeOfTwoWords) {
    TypeRecord* intf = NewType(kFormInterface, kPacked ? 4 : 8);
    intf->typeSym = NewSym(kSymType, "IBig", intf);
    // Only the number of methods is set and no member symbols are made, so the field list is left
    // with the method table pointer alone.
    intf->st.virtualCount = 10;
    std::vector<std::uint32_t> ix;
    DebugInfoReader r = TypesBlock({intf}, &ix);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    const DebugRecordView* cls = r.Type(ix[0] + 1);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->kind, kDbgLeafClass);
    EXPECT_EQ(cls->F("fields"), ix[0] + 3);
    EXPECT_EQ(cls->F("size"), intf->size);
    const DebugRecordView* shape = r.Type(ix[0] + 2);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, kDbgLeafShape);
    EXPECT_EQ(shape->F("count"), 10);
    // Each method takes four bits, eight to a 32-bit word, so ten methods need two words. The
    // second word is filled completely although just two of its entries belong to methods.
    EXPECT_EQ(shape->list, (std::vector<std::uint32_t>{0x55555555, 0x55555555}));
    const DebugRecordView* list = r.Type(ix[0] + 3);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->subs.size(), 1u);
    EXPECT_EQ(list->subs[0].kind, kDbgSubVfPointer);
    EXPECT_EQ(list->subs[0].F("type"), ix[0] + 2);
    EXPECT_EQ(list->subs[0].F("offset"), 0);
}

// Values from 0 to 0x7FFF are written as two bytes. Anything larger, and any negative value, takes
// a two-byte prefix followed by a four-byte value.
TEST_F(DebugTypeTableTest, NumericLeavesAboveTheShortFormTakeTheLongForm) {
    struct Case {
        std::int64_t value;
        std::uint32_t bytes;
    } cases[] = {
        {0, 2}, {0x7FFF, 2}, {0x8000, kPacked ? 6u : 8u}, {-1, kPacked ? 6u : 8u}, {0x12345678, kPacked ? 6u : 8u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DebugBytes b;
        b.Numeric(c.value);
        EXPECT_EQ(b.Size(), c.bytes);
        if (c.bytes > 2) {
            // The prefix is read low byte first. It is what tells a reader that a longer value
            // follows.
            EXPECT_EQ(b.Data()[0] | b.Data()[1] << 8, 0x8003);
            // The value occupies the last four bytes in both layouts; without kPacked two more
            // bytes lie between it and the prefix. For 0x12345678 the lowest byte is 0x78 and the
            // highest 0x12.
            EXPECT_EQ(b.Data()[c.bytes - 4] | b.Data()[c.bytes - 1] << 24,
                      static_cast<int>(c.value & 0xFF) | static_cast<int>((c.value >> 24) & 0xFF) << 24);
        }
    }
    // Through a record: a root subrange from -1 to 0x8000 of four bytes.
    TypeRecord* t = NewType(kFormInteger, 4);
    // Both bounds need the long form, one for being negative and the other for being just above
    // 0x7FFF.
    t->ord.low = -1;
    t->ord.high = 0x8000;
    // A type that is its own base is a root, so the record's base is chosen by its size: four
    // bytes give Integer, 116.
    t->ord.baseType = t;
    std::vector<std::uint32_t> ix;
    DebugInfoReader r = TypesBlock({t}, &ix);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    const DebugRecordView* sub = r.Type(ix[0]);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->F("base"), 116);
    EXPECT_EQ(sub->F("low"), -1);
    EXPECT_EQ(sub->F("low_bytes"), kPacked ? 6 : 8);
    EXPECT_EQ(sub->F("high"), 0x8000);
    EXPECT_EQ(sub->F("high_bytes"), kPacked ? 6 : 8);
    // The size, 4, is a numeric leaf as well but small enough for the short form.
    EXPECT_EQ(sub->F("size_bytes"), 2);
}

TEST_F(DebugTypeTableTest, CompiledTypesOfEveryKindReadBack) {
    ASSERT_NE(CompileTypes("TColor = (cRed, cGreen, cBlue);\n"
                           "TColors = set of TColor;\n"
                           "TSub = cGreen..cBlue;\n"
                           "PInt = ^Integer;\n"
                           "TInts = array of Integer;\n"
                           "TArr = array[1..4] of Word;\n"
                           "TStr = string[20];\n"
                           "TMeth = procedure(X: Integer) of object;\n"
                           "TFunc = function(A: Byte; var B: TColor): Int64; stdcall;\n"
                           "TOpen = procedure(const A: array of Integer);\n"
                           "TPlain = procedure;\n"
                           "TPlain2 = procedure;",
                           "vAnsi: AnsiString; vUni: string; vWide: WideString;"),
              nullptr)
        << ::testing::PrintToString(Messages());
    // The position of a name here is the number passed to T below, so new names belong at the end.
    const char* names[] = {"TColor", "TColors", "TSub",   "PInt",    "TInts", "TArr", "TStr", "TMeth",
                           "TFunc",  "TOpen",   "TPlain", "TPlain2", "vAnsi", "vUni", "vWide"};
    std::vector<TypeRecord*> types;
    for (const char* n : names) {
        ASSERT_NE(TypeOf(n), nullptr) << n;
        types.push_back(TypeOf(n));
    }
    std::vector<std::uint32_t> ix;
    DebugInfoReader r = TypesBlock(types, &ix);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    // Returns a copy of the record, or an empty one if the index does not resolve, so a missing
    // type fails its own expectations without a null access.
    auto T = [&](int i) {
        const DebugRecordView* v = r.Type(ix[static_cast<std::size_t>(i)]);
        static const DebugRecordView none;
        return v ? *v : none;
    };
    // The enumeration and its values.
    EXPECT_EQ(T(0).kind, kDbgLeafEnum);
    EXPECT_EQ(T(0).F("count"), 3);
    // Three values fit in a byte, so the enumeration rests on the unsigned byte, 32.
    EXPECT_EQ(T(0).F("underlying"), 32);
    EXPECT_EQ(r.Name(T(0).F("name")), "TColor");
    const DebugRecordView* values = r.Type(T(0).F("fields"));
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->subs.size(), 3u);
    EXPECT_EQ(r.Name(values->subs[2].F("name")), "cBlue");
    EXPECT_EQ(values->subs[2].F("value"), 2);
    EXPECT_EQ(T(1).kind, kDbgLeafSet);
    EXPECT_EQ(T(1).F("element"), ix[0]);
    EXPECT_EQ(T(1).F("size"), 1);
    EXPECT_EQ(T(2).kind, kDbgLeafSubrange);
    EXPECT_EQ(T(2).F("base"), ix[0]);
    // The bounds are ordinal values of the base enumeration: cGreen is 1 and cBlue is 2.
    EXPECT_EQ(T(2).F("low"), 1);
    EXPECT_EQ(T(2).F("high"), 2);
    EXPECT_EQ(T(3).kind, kDbgLeafPointer);
    // A declared pointer differs from a var parameter's reference, 0x2A, by the bit 0x20.
    EXPECT_EQ(T(3).F("attr"), 0x0A);
    EXPECT_EQ(T(3).F("target"), 116);
    // A dynamic array points at its open array of elements.
    EXPECT_EQ(T(4).kind, kDbgLeafPointer);
    const DebugRecordView* elements = r.Type(T(4).F("target"));
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements->kind, kDbgLeafArray);
    EXPECT_EQ(elements->F("element"), 116);
    EXPECT_EQ(elements->F("size"), -1);
    EXPECT_EQ(T(5).kind, kDbgLeafArray);
    // Four elements of two bytes each. The size is in bytes, the count in elements.
    EXPECT_EQ(T(5).F("size"), 8);
    EXPECT_EQ(T(5).F("count"), 4);
    EXPECT_EQ(T(5).F("element"), 115);
    EXPECT_EQ(T(6).kind, kDbgLeafShortString);
    // Twenty characters plus the length byte.
    EXPECT_EQ(T(6).F("size"), 21);
    EXPECT_EQ(T(7).kind, kDbgLeafClosure);
    // Only the declared X is counted; the object a method pointer carries is not an argument.
    EXPECT_EQ(T(7).F("count"), 1);
    const DebugRecordView* methArgs = r.Type(T(7).F("args"));
    ASSERT_NE(methArgs, nullptr);
    EXPECT_EQ(methArgs->list, std::vector<std::uint32_t>{116});
    EXPECT_EQ(T(8).kind, kDbgLeafProcedure);
    EXPECT_EQ(T(8).F("cc"), 7);
    EXPECT_EQ(T(8).F("result"), 118);
    const DebugRecordView* funcArgs = r.Type(T(8).F("args"));
    ASSERT_NE(funcArgs, nullptr);
    // A is passed by value as Byte. B is a var parameter, so it uses the reference written just
    // before TColor.
    EXPECT_EQ(funcArgs->list, (std::vector<std::uint32_t>{32, ix[0] - 1}));
    // A const open array parameter travels by reference: its reference, then the array with size and
    // count -1 in the long form.
    const DebugRecordView* openArgs = r.Type(T(9).F("args"));
    ASSERT_NE(openArgs, nullptr);
    // Only the first entry is examined below, so anything that follows it in the list is left
    // unchecked.
    ASSERT_GE(openArgs->list.size(), 1u);
    const DebugRecordView* openRef = r.Type(openArgs->list[0]);
    ASSERT_NE(openRef, nullptr);
    EXPECT_EQ(openRef->F("attr"), 0x2A);
    const DebugRecordView* open = r.Type(openRef->F("target"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->kind, kDbgLeafArray);
    EXPECT_EQ(open->F("size"), -1);
    EXPECT_EQ(open->F("count"), -1);
    EXPECT_EQ(open->F("size_bytes"), kPacked ? 6 : 8);
    // Every plain parameterless procedure type shares one record, with the empty argument list.
    EXPECT_EQ(ix[10], ix[11]);
    EXPECT_EQ(T(10).kind, kDbgLeafProcedure);
    EXPECT_EQ(T(10).F("args"), kDbgEmptyArgListType);
    EXPECT_EQ(T(10).F("count"), 0);
    EXPECT_EQ(T(12).kind, kDbgLeafAnsiString);
    EXPECT_EQ(T(13).kind, kDbgLeafUnicodeString);
    EXPECT_EQ(T(14).kind, kDbgLeafWideString);
}

// Shows that indices given before the table grows stay valid afterwards, both when asked for again
// and when read back from the finished block.
TEST_F(DebugTypeTableTest, ThreeThousandTypesGrowTheTableAndStillResolve) {
    std::vector<TypeRecord*> types;
    for (int i = 0; i < 3000; ++i) {
        TypeRecord* t = NewType(kFormInteger, 4);
        // A different low bound for each type lets the final loop tell whether an index leads to
        // exactly its own record.
        t->ord.low = i;
        t->ord.high = i + 1000000;
        t->ord.baseType = t;
        types.push_back(t);
    }
    std::uint32_t capacity = 0;
    std::vector<std::uint32_t> ix;
    DebugBlockSource source;
    DebugUnitSource unit;
    unit.name = "Many";
    // The callback runs while the block is being written, which is when types can be generated and
    // the table's capacity observed. It works on the locals above by reference, so they must
    // outlive the WriteBlock call.
    unit.writeSymbols = [&](const DebugBases&) {
        DebugSymbolsContent c;
        // The table must still have its starting capacity at this point, otherwise the larger
        // figure noted below would not prove any growth.
        EXPECT_EQ(TypeTableCapacity(), kDbgTypeTableStart);
        for (TypeRecord* t : types) ix.push_back(GenType(t));
        capacity = TypeTableCapacity();
        // Asked again, each type keeps the index it was given.
        for (std::size_t i = 0; i < types.size(); i += 499) EXPECT_EQ(GenType(types[i]), ix[i]);
        // The types have no name and so take no reference slot, and the repeated requests above
        // add nothing. That leaves one record for each type after the fixed slots.
        EXPECT_EQ(TypeCount(), kDbgFixedSlots + 3000);
        // No symbols are needed, so both parts hold nothing beyond the offset where the first
        // symbol would start.
        c.procedures = DebugBytes(DebugFirstSymbolOffset(true));
        c.unitLevel = DebugBytes(DebugFirstSymbolOffset(true));
        return WriteSymbolsSubsection(c);
    };
    source.units = {unit};
    DebugInfoReader r(WriteBlock(source, {0x1000, 0, 0x2000, 0x3000}), kPacked);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    EXPECT_EQ(capacity, 4096u);
    ASSERT_EQ(ix.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        const DebugRecordView* v = r.Type(ix[static_cast<std::size_t>(i)]);
        ASSERT_NE(v, nullptr) << i;
        ASSERT_EQ(v->kind, kDbgLeafSubrange) << i;
        ASSERT_EQ(v->F("low"), i) << i;
    }
}

// Each case breaks one rule of the table and must end in a trap with its own code, so the message
// shows which rule was broken.
TEST_F(DebugTypeTableTest, FaultsOfTheTableAreInternalErrors) {
    // Three bytes match no primitive type that a root subrange could name as its base.
    TypeRecord* odd = NewType(kFormInteger, 3);
    odd->ord.low = 0;
    odd->ord.high = 70000;
    odd->ord.baseType = odd;
    TypeRecord* conv = NewType(kFormProcedure, kPacked ? 4 : 8);
    // Code 5 is the gap in the list of conventions at the end of this test.
    conv->proc.callConv = 5;
    TypeRecord* unnamed = NewType(kFormRecord, 4);
    TypeRecord* proc = NewType(kFormProcedure, kPacked ? 4 : 8);
    // An unnamed record has no reference slot in front of it, so index minus one would be some
    // other record. The table has to stop instead of using it.
    proc->proc.params = NewSym(kSymVarParam, "R", unnamed);
    struct Case {
        const char* what;
        TypeRecord* type;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no type", nullptr, "F2084 Internal Error: DBG2281"},
        {"a root subrange of three bytes", odd, "F2084 Internal Error: DBG1471"},
        {"a calling convention without a debug code", conv, "F2084 Internal Error: DBG621"},
        {"a var parameter of an unnamed record", proc, "F2084 Internal Error: DBG1224"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The messages are emptied for each case, so front() cannot return the text of the case
        // before.
        host.messages.clear();
        TypesBlock({cases[i].type}, nullptr);
        EXPECT_NE(lastTrap, 0);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.front().text, cases[i].message);
    }
    host.messages.clear();
    // Called directly and not through a block, so the call needs its own protection to turn the
    // trap into a result.
    EXPECT_NE(Protected([] { CallingConventionOf(9); }), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.front().text, "F2084 Internal Error: DBG621");
    // Pairs of calling convention and debug code. Codes 3 and 4 share 7, so the convention cannot
    // be recovered from the debug code alone.
    const std::pair<std::uint8_t, std::uint8_t> conventions[] = {{0, 12}, {1, 0}, {2, 2}, {3, 7}, {4, 7}, {6, 17}};
    for (const auto& [code, debugCode] : conventions) EXPECT_EQ(CallingConventionOf(code), debugCode) << int(code);
}

}  // namespace
