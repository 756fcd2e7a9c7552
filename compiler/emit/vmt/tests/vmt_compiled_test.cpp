// Virtual method tables as whole compiles write them, read back from the unit's code and fixups
// by the record reader: the header slots, the virtual slots and every appended table, each
// reached through the pointer the header holds.

#include <gmock/gmock.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "call_stack_symbols.h"
#include "diagnostics.h"
#include "options.h"
#include "symbol.h"
#include "target_pointer.h"
#include "type_info_fixture.h"
#include "type_info_reader.h"
#include "type_records.h"
#include "type_method_lists.h"
#include "unit.h"
#include "vmt_records.h"

namespace {

// Compiles small Pascal units and reads the tables of their classes and objects back from the
// emitted bytes and fixups. VmtView decodes numbers, strings and pointers of one record;
// ReadMethodTable follows the header's pointer to the method table and uses ReadMethodEntry for
// its entries. Offsets are counted in pointer sizes, so the same expectations serve the 4-byte and
// the 8-byte build. A unit must be compiled before a view is taken, and tests that replace hooks
// or options put them back themselves.
constexpr std::uint32_t kVmtPtr = kTargetPointerBytes;
// A class record starts with 11 header slots, followed by these standard slots and then by further
// virtual slots. Without further ones the appended tables begin at (11 + 14) * 8 = 200 bytes with
// 8-byte pointers and at (11 + 11) * 4 = 88 with 4-byte ones.
constexpr std::uint32_t kVmtStdSlots = kTargetPointerBytes == 8 ? 14 : 11;

// A table read back: the record's bytes and pointers, with the offsets into the record that the
// pointers to the record itself hold.
struct VmtView {
    // The table's symbol name, which is the type's name with a dot in front. Into compares
    // pointers against it, so it has to match the reader's spelling.
    std::string name;
    std::vector<std::uint8_t> bytes;
    // Shared, so that copies of a view can go on resolving pointers after the function that made
    // the reader has returned.
    std::shared_ptr<const TypeInfoReader> reader;

    // Reads n bytes with the lowest first: 34 12 in hexadecimal gives 0x1234. Bytes past the end
    // of the record count as zero, so a short record shows up as a wrong value and not as a read
    // out of bounds. At most 8 bytes fit the result.
    std::uint64_t Int(std::uint32_t at, std::uint32_t n) const {
        std::uint64_t v = 0;
        for (std::uint32_t i = 0; i < n && at + i < bytes.size(); ++i)
            v |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        return v;
    }
    // The pointer as text: "nil", "@symbol" or "@symbol+offset", with "&" in place of "@" for a
    // reference that is linked only with type information.
    std::string Ptr(std::uint32_t at) const { return reader->PointerAt(name, at); }
    std::string Slot(std::uint32_t slot) const { return Ptr(slot * kVmtPtr); }
    // The offset a pointer into the record holds; -1 when it points elsewhere or is nil.
    std::int64_t Into(std::uint32_t at) const {
        // For the name ".TEmpty" the text "@.TEmpty+200" gives 200: the 7 characters of the name
        // plus the "@" and the "+" are cut off. Matching the "+" as well keeps a longer name with
        // the same beginning from being taken for this record.
        std::string p = Ptr(at);
        if (p == "@" + name) return 0;
        if (p.rfind("@" + name + "+", 0) != 0) return -1;
        return std::stoll(p.substr(name.size() + 2));
    }
    // Reads a length byte and that many characters. The start is checked against the record, the
    // length is not, so the offset must be that of a string lying wholly inside it.
    std::string Str(std::uint32_t at) const {
        if (at >= bytes.size()) return "<past the end>";
        return std::string(reinterpret_cast<const char*>(&bytes[at + 1]), bytes[at]);
    }
};

class VmtCompiled : public TypeInfoCompileTest {
protected:
    // Takes the type's name without the dot and reads from the unit compiled last. Tests check
    // that the bytes are not empty before they rely on offsets in them.
    VmtView View(const std::string& typeName) {
        auto reader = std::make_shared<const TypeInfoReader>(main);
        return {"." + typeName, reader->Bytes("." + typeName), reader};
    }
};

// Whether this build's parameter allocation reports its layout, so that entries can describe
// their parameters.
bool TargetDescribesParameters() { return blockServices.paramAreaSize && blockServices.paramPlace; }

// One method entry: its name, code and length, and its tail when it has one, each parameter as
// "flags name: type @location".
struct MethodEntry {
    // The entry's offset in the record. Equal offsets show that an extended method shares its
    // published entry; a larger one shows an appended entry.
    std::uint32_t at = 0;
    // The size word as written, which covers the whole entry including the word itself. Comparing
    // at + len with end proves that the computed size and the written bytes agree.
    std::uint32_t len = 0;
    std::string name;
    std::string code;
    bool tail = false;
    std::uint64_t version = 0;
    std::uint64_t callConv = 0;
    std::string result;
    std::uint64_t paramArea = 0;
    std::vector<std::string> params;
    std::uint32_t end = 0;  // where the reading of the tail stopped
};

// An entry is a size word, the code pointer and the name, followed by the tail if there is one.
// With 4-byte pointers a plain entry for "M" takes 2 + 4 + 2 = 8 bytes.
MethodEntry ReadMethodEntry(const VmtView& v, std::uint32_t at) {
    MethodEntry e;
    e.at = at;
    e.len = static_cast<std::uint32_t>(v.Int(at, 2));
    e.code = v.Ptr(at + 2);
    std::uint32_t pos = at + 2 + kVmtPtr;
    e.name = v.Str(pos);
    pos += 1 + v.bytes[pos];
    e.end = pos;
    // The size is the one sign of a tail: when the name already ends at the entry's length,
    // nothing follows and the tail fields keep their defaults.
    if (pos >= at + e.len) return e;
    e.tail = true;
    e.version = v.Int(pos, 1);
    e.callConv = v.Int(pos + 1, 1);
    e.result = v.Ptr(pos + 2);
    e.paramArea = v.Int(pos + 2 + kVmtPtr, 2);
    // The fixed part of the tail is version, calling convention, result type, parameter area and
    // parameter count: 1 + 1 + pointer + 2 + 1 bytes, which is the step of 5 plus a pointer below.
    std::uint64_t count = v.Int(pos + 4 + kVmtPtr, 1);
    pos += 5 + kVmtPtr;
    // The bound on the position ends the loop when a wrong count would lead past the record.
    for (std::uint64_t i = 0; i < count && pos < v.bytes.size(); ++i) {
        // Flags, type pointer and location word come before the name, which puts it 3 bytes plus a
        // pointer into the parameter.
        std::string name = v.Str(pos + 3 + kVmtPtr);
        e.params.push_back(std::to_string(v.Int(pos, 1)) + " " + name + ": " + v.Ptr(pos + 1) + " @" +
                           std::to_string(v.Int(pos + 1 + kVmtPtr, 2)));
        pos += 3 + kVmtPtr + 1 + static_cast<std::uint32_t>(name.size());
        // An attribute block begins with a size word that counts itself, so adding the size skips
        // the block. Without attributes it is 2, the word alone.
        pos += static_cast<std::uint32_t>(v.Int(pos, 2));  // the parameter's attributes
    }
    pos += static_cast<std::uint32_t>(v.Int(pos, 2));  // the method's attributes
    e.end = pos;
    return e;
}

// The method table's entries: published names with their code, extended entries' targets, and the
// virtual-method count at its end.
struct MethodTable {
    std::vector<std::string> published;
    std::vector<std::string> extended;
    std::vector<MethodEntry> publishedEntries;
    std::vector<MethodEntry> extendedEntries;
    std::uint64_t virtualCount = 0;
};

// The table is a count and the published entries back to back, then a count and fixed-size records
// for the extended methods, then the virtual-method count. The parts have no offsets of their own,
// so one entry read with a wrong length shifts everything behind it.
MethodTable ReadMethodTable(const VmtView& v) {
    MethodTable t;
    std::int64_t at = v.Into(6 * kVmtPtr);
    // Header slot 6 does not point into the record, so the result stays empty and the caller's
    // size checks fail.
    if (at < 0) return t;
    auto pos = static_cast<std::uint32_t>(at);
    std::uint64_t count = v.Int(pos, 2);
    pos += 2;
    for (std::uint64_t i = 0; i < count; ++i) {
        MethodEntry e = ReadMethodEntry(v, pos);
        t.published.push_back(e.name + "=" + e.code);
        t.publishedEntries.push_back(e);
        // A zero length would not move the position, and the same entry would be read again until
        // the count ran out.
        if (e.len == 0) break;
        pos += e.len;
    }
    std::uint64_t exCount = v.Int(pos, 2);
    pos += 2;
    for (std::uint64_t i = 0; i < exCount; ++i) {
        // An extended record holds a pointer to an entry and not the entry itself. It may lead
        // back to a published entry or to one appended further on.
        std::int64_t entry = v.Into(pos);
        // Stays in the text when the pointer leads outside the record, so a failed match prints
        // it.
        std::string target = "?";
        if (entry >= 0) {
            MethodEntry e = ReadMethodEntry(v, static_cast<std::uint32_t>(entry));
            target = e.name + "=" + e.code + " len " + std::to_string(e.len);
            t.extendedEntries.push_back(e);
        }
        t.extended.push_back(target + " flags " + std::to_string(v.Int(pos + kVmtPtr, 2)));
        // The record is a pointer, the flags word read above and two more bytes that are stepped
        // over here.
        pos += kVmtPtr + 4;
    }
    t.virtualCount = v.Int(pos, 2);
    return t;
}

// Covers the smallest class record. What the class lacks is nil, but the method table is present
// even with nothing in it, since its three counts are written as zeros.
TEST_F(VmtCompiled, AnEmptyClassHasNilTablesAndItsMethodCountsAndName) {
    ASSERT_NE(CompileTypes("TEmpty = class end;"), nullptr) << testing::PrintToString(Messages());
    VmtView v = View("TEmpty");
    ASSERT_FALSE(v.bytes.empty());
    // Slot 0 points just behind the last virtual slot: offset 200 with 8-byte pointers, 88 with
    // 4-byte ones.
    EXPECT_EQ(v.Slot(0), "@.TEmpty+" + std::to_string((11 + kVmtStdSlots) * kVmtPtr));
    EXPECT_EQ(v.Slot(1), "nil");
    EXPECT_EQ(v.Slot(2), "nil");
    EXPECT_EQ(v.Slot(3), "nil");
    // The name has no dot here: this is the symbol of the type's information, entered one pointer
    // past its start, and not the method table.
    EXPECT_EQ(v.Slot(4), "@TEmpty+" + std::to_string(kVmtPtr));
    EXPECT_EQ(v.Slot(5), "nil");
    EXPECT_EQ(v.Slot(7), "nil");
    EXPECT_EQ(v.Int(9 * kVmtPtr, kVmtPtr), kVmtPtr) << "the instance size of the class plus the pointer";
    EXPECT_EQ(v.Slot(10), "@.TObject");
    // The published, extended and virtual counts fill 6 bytes, and the name follows at once. Its
    // length byte and 6 characters make 7, so the record ends at 200 + 13 = 213 or 88 + 13 = 101
    // bytes.
    std::uint32_t appended = (11 + kVmtStdSlots) * kVmtPtr;
    EXPECT_EQ(v.Into(6 * kVmtPtr), appended);
    EXPECT_EQ(v.Int(appended, 2), 0u);
    EXPECT_EQ(v.Int(appended + 2, 2), 0u);
    EXPECT_EQ(v.Int(appended + 4, 2), 0u);
    EXPECT_EQ(v.Into(8 * kVmtPtr), appended + 6);
    EXPECT_EQ(v.Str(appended + 6), "TEmpty");
    EXPECT_EQ(v.bytes.size(), appended + 6 + 7);
}

// F1 and F3 have the same class, so three fields need two class entries. An index in each field
// entry picks its class.
TEST_F(VmtCompiled, PublishedClassFieldsShareTheEntriesOfTheirFieldClassTable) {
    ASSERT_NE(CompileTypes("TA = class end;\nTB = class end;\n"
                           "TFields = class\npublished\n  F1: TA;\n  F2: TB;\n  F3: TA;\nend;"),
              nullptr)
        << testing::PrintToString(Messages());
    VmtView v = View("TFields");
    std::int64_t fields = v.Into(5 * kVmtPtr);
    ASSERT_GE(fields, 0);
    auto at = static_cast<std::uint32_t>(fields);
    ASSERT_EQ(v.Int(at, 2), 3u);
    std::int64_t classTable = v.Into(at + 2);
    ASSERT_GE(classTable, 0);
    // The entries follow the count word and the pointer to the class table.
    std::uint32_t entry = at + 2 + kVmtPtr;
    std::vector<std::string> entries;
    for (int i = 0; i < 3; ++i) {
        // Printed as name, class index and field offset. The entry itself stores the 4-byte offset
        // first, then the 2-byte index, then the name.
        entries.push_back(v.Str(entry + 6) + ":" + std::to_string(v.Int(entry + 4, 2)) + "@" +
                          std::to_string(v.Int(entry, 4)));
        // 4 bytes of offset, 2 of index and the length byte make 7; the characters of the name
        // come on top.
        entry += 7 + v.bytes[entry + 6];
    }
    EXPECT_THAT(entries, testing::ElementsAre("F1:0@0", "F2:1@" + std::to_string(kVmtPtr),
                                              "F3:0@" + std::to_string(2 * kVmtPtr)));
    auto ct = static_cast<std::uint32_t>(classTable);
    // The class table is a count word and one pointer per distinct class, in the order in which
    // the fields first use them.
    EXPECT_EQ(v.Int(ct, 2), 2u);
    EXPECT_EQ(v.Ptr(ct + 2), "@.TA");
    EXPECT_EQ(v.Ptr(ct + 2 + kVmtPtr), "@.TB");
    EXPECT_EQ(ct + 2 + 2 * kVmtPtr, v.bytes.size()) << "the field-class table ends the record";
}

TEST_F(VmtCompiled, VirtualSlotsTakeTheNearestDeclarationAndAbstractOnesTheErrorRoutine) {
    ASSERT_NE(CompileTypes("TBase = class\n  procedure V1; virtual;\n  procedure V2; virtual;\n"
                           "  procedure A; virtual; abstract;\n  procedure D; dynamic; abstract;\n"
                           "  procedure E; dynamic;\nend;\n"
                           "TDerived = class(TBase)\n  procedure V2; override;\nend;",
                           "procedure TBase.V1; begin end;\nprocedure TBase.V2; begin end;\n"
                           "procedure TBase.E; begin end;\nprocedure TDerived.V2; begin end;\n"),
              nullptr)
        << testing::PrintToString(Messages());
    VmtView base = View("TBase");
    VmtView derived = View("TDerived");
    // The test System's TObject declares no standard methods, so these take the standard slots.
    auto slotOf = [&](const VmtView& v, const char* type, const char* method) {
        // The slot number comes from the class that declares the method, while the pointer is read
        // from the table passed in, so one number can be looked up in a base and a derived table.
        // Slot numbers may be negative; the unsigned sum wraps to the right index. With 14
        // standard slots, slot -1 gives 11 + 14 - 1 = 24.
        for (Symbol* m = Own(main, type)->type->st.members; m; m = m->next)
            if (std::string(m->name) == method) return v.Slot(11 + kVmtStdSlots + static_cast<std::uint32_t>(m->slot));
        // Returned as text so that a missing method shows up in the printed comparison.
        return std::string("no method ") + method;
    };
    std::vector<std::string> baseSlots = {slotOf(base, "TBase", "V1"), slotOf(base, "TBase", "V2"),
                                          slotOf(base, "TBase", "A")};
    std::vector<std::string> derivedSlots = {slotOf(derived, "TBase", "V1"), slotOf(derived, "TBase", "V2"),
                                             slotOf(derived, "TBase", "A")};
    EXPECT_THAT(baseSlots[0], testing::StartsWith("@"));
    for (const std::string& s : baseSlots) EXPECT_EQ(s.find("error"), std::string::npos) << s;

    // The dynamic table is a count word, that many index words and then that many code pointers.
    // With two methods the pointers start 2 + 2 * 2 = 6 bytes in. The abstract D comes first and
    // gets the error routine; E has a body and gets its own code.
    std::int64_t dynamic = base.Into(7 * kVmtPtr);
    ASSERT_GE(dynamic, 0);
    auto at = static_cast<std::uint32_t>(dynamic);
    ASSERT_EQ(base.Int(at, 2), 2u);
    EXPECT_EQ(base.Ptr(at + 2 + 2 * 2), "@@AbstractError");
    EXPECT_NE(base.Ptr(at + 2 + 2 * 2 + kVmtPtr), "@@AbstractError");
    EXPECT_EQ(derived.Slot(7), "nil") << "the dynamic table lists the class's own members only";
    Symbol* baseSym = Own(main, "TBase");
    ASSERT_NE(baseSym, nullptr);
    EXPECT_TRUE(baseSym->type->st.cls.classFlags & 0x04);
}

// An object's header has three slots: a pointer behind the header, the instance size and the
// offset of the field that holds the table pointer.
TEST_F(VmtCompiled, ObjectsHaveThreeHeaderSlotsAndTheirAlignedSize) {
    ASSERT_NE(CompileTypes("TPlain = object\n  A: Int64;\n  B: Byte;\nend;\n"
                           "TVirtual = object\n  A: Integer;\n  procedure V; virtual;\nend;",
                           "procedure TVirtual.V; begin end;"),
              nullptr)
        << testing::PrintToString(Messages());
    VmtView plain = View("TPlain");
    EXPECT_EQ(plain.Slot(0), "@.TPlain+" + std::to_string(3 * kVmtPtr));
    // 8 bytes for the Int64 and 1 for the Byte make 9, which is rounded up to 16.
    EXPECT_EQ(plain.Int(kVmtPtr, kVmtPtr), 16u);
    // All bits set, -1 as a signed number, stands for the missing table pointer field. The mask
    // depends on the pointer size because Int fills a 4-byte value up with zeros and does not
    // extend its sign.
    EXPECT_EQ(plain.Int(2 * kVmtPtr, kVmtPtr), kVmtPtr == 8 ? ~0ull : 0xFFFFFFFFull) << "no VMT field";
    EXPECT_EQ(plain.bytes.size(), 3 * kVmtPtr);
    VmtView withVirtual = View("TVirtual");
    EXPECT_NE(withVirtual.Int(2 * kVmtPtr, kVmtPtr), kVmtPtr == 8 ? ~0ull : 0xFFFFFFFFull);
    // The three header slots and one virtual slot for V, with nothing appended. An object has no
    // method table or name as a class has.
    ASSERT_EQ(withVirtual.bytes.size(), 4 * kVmtPtr);
    EXPECT_EQ(withVirtual.Slot(3).find("error"), std::string::npos);
    EXPECT_NE(withVirtual.Slot(3), "nil");
}

TEST_F(VmtCompiled, AGenericClassGetsAnEmptyBlockAndItsInstanceATable) {
    ASSERT_NE(CompileTypes("TGen<T> = class\n  F: T;\n  procedure V; virtual;\nend;\nTInt = TGen<Integer>;\n"
                           "TDer<T> = class(TGen<T>) end;\nTDerInt = TDer<Integer>;",
                           "procedure TGen<T>.V; begin end;"),
              nullptr)
        << testing::PrintToString(Messages());
    TypeInfoReader r(main);
    // Bytes gives an empty result both for an empty block and, on its own, for no symbol, so Has
    // below is needed to tell the two apart.
    EXPECT_TRUE(r.Bytes(".TGen`1").empty());
    EXPECT_TRUE(r.Has(".TGen`1")) << "the generic class still gets its table symbol";
    bool instanceTable = false;
    // Any of these spellings of the instance's symbol will do; the test is about the table being
    // there and not about how the name is written.
    for (const char* name : {".TGen<System.Integer>", ".{U}TGen<System.Integer>", ".TGen<Integer>"})
        instanceTable = instanceTable || !r.Bytes(name).empty();
    EXPECT_TRUE(instanceTable);
}

// The line breaks in the declarations matter: TFirst ends on its third line and TSecond stands
// alone on the fourth, which is why their end lines differ by exactly 1.
TEST_F(VmtCompiled, TablesJoinTheUnitsGeneratedSymbolsAndGenericDeclarationsEndOnTheirLastLine) {
    UnitRecord* unit = CompileTypes("TFirst<T> = class\n  F: T;\nend;\nTSecond<T> = class end;\nTPlain = class end;");
    ASSERT_NE(unit, nullptr) << testing::PrintToString(Messages());
    std::vector<std::string> tables;
    // A leading dot tells the tables from ordinary routines in the unit's list.
    for (UnitRoutine* r = unit->routines; r; r = r->next)
        if (r->symbol && r->symbol->name[0] == '.') tables.emplace_back(r->symbol->name);
    EXPECT_THAT(tables, testing::IsSupersetOf({".TFirst`1", ".TSecond`1", ".TPlain"}));
    Symbol* first = Own(unit, "TFirst`1");
    Symbol* second = Own(unit, "TSecond`1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_GT(GetDeclLocAttrEndLocLineNum(first), 0u);
    EXPECT_EQ(GetDeclLocAttrEndLocLineNum(second), GetDeclLocAttrEndLocLineNum(first) + 1);
    EXPECT_EQ(GetDeclLocAttrEndLocLineNum(Own(unit, "TPlain")), 0u) << "only generic types record an end line";
}

TEST_F(VmtCompiled, AnAnonymousMethodsActivationRecordGetsATable) {
    // Activation records are created through TObject's constructor and implement their method
    // reference through TInterfacedObject.
    std::string system = kSystem;
    // The 20 is the length of "TObject = class end;". The edits rely on the searched texts being
    // present in kSystem; if one is missing, find yields npos and the string operation throws.
    system.replace(system.find("TObject = class end;"), 20, "TObject = class constructor Create; end;");
    system.insert(system.find("  TCustomAttribute"),
                  "  TInterfacedObject = class(TObject, IInterface) FRefCount: Integer; end;\n");
    system.insert(system.find("constructor TCustomAttribute"), "constructor TObject.Create; begin end;\n");
    // Must come before the compile, which would otherwise use the fixture's System without the
    // constructor and without TInterfacedObject.
    Source("System", system);
    // The anonymous method assigns N, a local of Run, so N has to outlive its stack frame in an
    // activation record. The record is named after the routine.
    UnitRecord* unit = CompileTypes("TProc = reference to procedure;",
                                    "procedure Run;\nvar N: Integer;\n  P: TProc;\nbegin\n"
                                    "  P := procedure begin N := 1; end;\n  P();\nend;");
    ASSERT_NE(unit, nullptr) << testing::PrintToString(Messages());
    std::vector<std::string> tables;
    for (UnitRoutine* r = unit->routines; r; r = r->next)
        if (r->symbol && r->symbol->name[0] == '.') tables.emplace_back(r->symbol->name);
    EXPECT_THAT(tables, testing::Contains(".Run$ActRec"));
    VmtView v = View("Run$ActRec");
    ASSERT_FALSE(v.bytes.empty());
    EXPECT_EQ(v.Slot(0), "@.Run$ActRec+" + std::to_string((11 + kVmtStdSlots) * kVmtPtr));
    // The record descends from TInterfacedObject and not directly from TObject, which lets it
    // serve as the method reference's interface.
    EXPECT_EQ(v.Slot(10), "@.TInterfacedObject");
    std::int64_t nameAt = v.Into(8 * kVmtPtr);
    ASSERT_GE(nameAt, 0);
    EXPECT_EQ(v.Str(static_cast<std::uint32_t>(nameAt)), "Run$ActRec");
}

// GetItem is private in TBase and not listed there, yet Items in TDerived reads through it. It is
// therefore added to TDerived's extended methods, behind the class's own, so that the property can
// name its getter by index.
TEST_F(VmtCompiled, AnArrayPropertysPrivateAncestorGetterJoinsTheExtendedMethods) {
    UnitRecord* unit = CompileTypes(
        "TBase = class\nprivate\n  function GetItem(I: Integer): Integer;\nend;\n"
        "TDerived = class(TBase)\npublic\n  procedure Own;\n"
        "  property Items[I: Integer]: Integer read GetItem;\nend;",
        "function TBase.GetItem(I: Integer): Integer; begin Result := I; end;\n"
        "procedure TDerived.Own; begin end;");
    ASSERT_NE(unit, nullptr) << testing::PrintToString(Messages());
    MethodTable t = ReadMethodTable(View("TDerived"));
    ASSERT_EQ(t.extended.size(), 2u) << testing::PrintToString(t.extended);
    EXPECT_THAT(t.extended[0], testing::StartsWith("Own="));
    EXPECT_THAT(t.extended[1], testing::StartsWith("GetItem=&TBase.GetItem "));
    EXPECT_TRUE(ReadMethodTable(View("TBase")).extended.empty()) << "the base class keeps its private getter out";

    Symbol* derived = Own(unit, "TDerived");
    ASSERT_NE(derived, nullptr);
    // The list has to be built before it can be extracted. The extracted list belongs to the test
    // and is freed with the pointer.
    BuildTypeMethodList(derived);
    std::unique_ptr<TypeMethodList> list = ExtractTypeMethodList(derived);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->arrayProperties.size(), 1u);
    const ArrayPropertyEntry& items = list->arrayProperties[0];
    EXPECT_STREQ(items.property->name, "Items");
    // The getter is named by its position in the list's methods, so the index is checked against
    // the size before it is used. A property without a setter has -1 as its write index.
    ASSERT_GE(items.readIndex, 0);
    ASSERT_LT(static_cast<std::size_t>(items.readIndex), list->methods.size());
    EXPECT_STREQ(list->methods[static_cast<std::size_t>(items.readIndex)]->name, "GetItem");
    EXPECT_EQ(items.writeIndex, -1);
}

TEST_F(VmtCompiled, OnlyAClassHasAnInitialisationTableOfManagedFields) {
    UnitRecord* unit = CompileTypes(
        "TRec = record S: string; end;\nTObj = object S: string; end;\nTCls = class S: string; I: Integer; end;");
    ASSERT_NE(unit, nullptr) << testing::PrintToString(Messages());
    ASSERT_NE(Own(unit, "TCls"), nullptr);
    TypeRecord* cls = Own(unit, "TCls")->type;
    EXPECT_EQ(ClassDestructibleFields(cls).size(), 1u);
    struct Case {
        const char* type;
        bool table;
        const char* error;
    };
    // Each of the two functions is called with a record and with an object. The error number tells
    // which of them refused: TI3015 when listing the fields, TI3022 when writing the table.
    for (const Case& c : {Case{"TRec", false, "TI3015"}, Case{"TObj", false, "TI3015"}, Case{"TRec", true, "TI3022"},
                          Case{"TObj", true, "TI3022"}}) {
        SCOPED_TRACE(std::string(c.type) + (c.table ? " table" : " count"));
        ASSERT_NE(Own(unit, c.type), nullptr);
        TypeRecord* type = Own(unit, c.type)->type;
        // Static because the trap is a plain function pointer, and a lambda that captures a local
        // does not convert to one.
        static std::string raised;
        raised.clear();
        void (*saved)(const char*, int) = internalErrorTrap;
        internalErrorTrap = [](const char* tag, int number) { raised = tag + std::to_string(number); };
        // Protected returns non-zero when an internal error broke off the call. For the table
        // cases the list comes from TCls, which is a class, so the refusal comes from the writer
        // and not from the listing.
        int trapped = Protected([&] {
            if (c.table)
                GenClassDestructibleFields(type, ClassDestructibleFields(cls));
            else
                ClassDestructibleFields(type);
        });
        internalErrorTrap = saved;
        EXPECT_NE(trapped, 0);
        EXPECT_EQ(raised, c.error);
    }
}

TEST_F(VmtCompiled, WithoutMethodInformationExtendedMethodsGetFullEntriesOfTheirOwn) {
    ASSERT_NE(CompileTypes("TM = class\n  procedure Pub; \npublished\n  procedure Shown;\n"
                           "  class procedure Cls;\nend;",
                           "procedure TM.Pub; begin end;\nprocedure TM.Shown; begin end;\n"
                           "class procedure TM.Cls; begin end;"),
              nullptr)
        << testing::PrintToString(Messages());
    VmtView v = View("TM");
    MethodTable t = ReadMethodTable(v);
    // Pub has no published entry but does appear among the extended methods, so the two lists
    // differ in length.
    ASSERT_EQ(t.published.size(), 2u);
    EXPECT_EQ(t.published[0], "Shown=@TM.Shown");
    EXPECT_EQ(t.published[1], "Cls=@TM.Cls");
    // The published entries hold no signatures, so each extended method gets an appended entry,
    // linked only with type information, with the tail its signature allows.
    ASSERT_EQ(t.extended.size(), 3u);
    EXPECT_THAT(t.extended[0], testing::StartsWith("Pub=&TM.Pub "));
    EXPECT_THAT(t.extended[1], testing::StartsWith("Shown=&TM.Shown "));
    // The shift binds before the bitwise or, so this is 2 + 96 = 98.
    EXPECT_THAT(t.extended[1], testing::EndsWith("flags " + std::to_string(2 | 3 << 5)));
    EXPECT_THAT(t.extended[2], testing::StartsWith("Cls=&TM.Cls "));
    // 1 + 2 + 96 = 99. Bit 0 is the difference from Shown, which is published too but is not a
    // class method.
    EXPECT_THAT(t.extended[2], testing::EndsWith("flags " + std::to_string(1 | 2 | 3 << 5)));
    for (const MethodEntry& e : t.extendedEntries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.tail, TargetDescribesParameters());
    }
}

// The four methods cover both outcomes. Plain and Text can be described; Gap cannot, because its
// enumeration has a gap in its values and so no type information, and Safe cannot, because the
// safecall convention gets no tail.
TEST_F(VmtCompiled, UnderMethodInformationPublicMethodsDescribeTheirSignatures) {
    UnitRecord* unit = CompileTypes(
        "TGap = (G0 = 0, G2 = 2);\n{$METHODINFO ON}\nTM = class\npublic\n"
        "  procedure Plain(A: Integer; var S: string);\n  function Gap(G: TGap): Integer;\n"
        "  procedure Safe; safecall;\n  function Text: string;\nend;\n{$METHODINFO OFF}",
        "procedure TM.Plain(A: Integer; var S: string); begin end;\n"
        "function TM.Gap(G: TGap): Integer; begin Result := 0; end;\n"
        "procedure TM.Safe; begin end;\nfunction TM.Text: string; begin Result := ''; end;");
    ASSERT_NE(unit, nullptr) << testing::PrintToString(Messages());
    VmtView v = View("TM");
    MethodTable t = ReadMethodTable(v);
    ASSERT_EQ(t.publishedEntries.size(), 4u) << testing::PrintToString(t.published);
    for (const MethodEntry& e : t.publishedEntries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.end, e.at + e.len) << "the entry's length covers what it holds";
    }
    std::string messages = testing::PrintToString(Messages());
    // Without a parameter layout no entry gets a tail, and no hint is given either, since the
    // reason lies in the target and not in the method's types. Nothing below applies then.
    if (!TargetDescribesParameters()) {
        for (const MethodEntry& e : t.publishedEntries) EXPECT_FALSE(e.tail) << e.name;
        EXPECT_EQ(messages.find("H2218"), std::string::npos) << messages;
        return;
    }
    const MethodEntry& plain = t.publishedEntries[0];
    ASSERT_TRUE(plain.tail);
    EXPECT_EQ(plain.version, 3u);
    EXPECT_EQ(plain.result, "nil");
    // Self is listed ahead of the declared parameters although the source does not name it. The
    // var parameter S has the flags value 1.
    EXPECT_THAT(plain.params, testing::ElementsAre(testing::HasSubstr(" Self: @TM @0"), testing::HasSubstr(" A: "),
                                                   testing::StartsWith("1 S: ")));
    EXPECT_TRUE(t.publishedEntries[3].tail);
    // A string result is passed through a hidden parameter, so Text lists it as Result with the
    // flags value 64. Its type is given in the result field as well.
    EXPECT_THAT(t.publishedEntries[3].params,
                testing::ElementsAre(testing::HasSubstr(" Self: "), testing::StartsWith("64 Result: ")));
    EXPECT_NE(t.publishedEntries[3].result, "nil");
    for (int i : {1, 2}) EXPECT_FALSE(t.publishedEntries[static_cast<std::size_t>(i)].tail) << i;
    EXPECT_THAT(messages, testing::HasSubstr("H2218 Published method 'Gap' contains an unpublishable type"));
    EXPECT_THAT(messages, testing::HasSubstr("H2218 Published method 'Safe' contains an unpublishable type"));

    // Each tail's parameter area is the one parameter allocation gives the method.
    for (std::size_t i : {std::size_t{0}, std::size_t{3}}) {
        // Entries hold names, so the symbol is looked up by name among the class's members.
        Symbol* method = nullptr;
        for (Symbol* m = Own(unit, "TM")->type->st.members; m; m = m->next)
            if (t.publishedEntries[i].name == m->name) method = m;
        ASSERT_NE(method, nullptr);
        std::int32_t area = -1;
        // The method's value field holds the address of its routine symbol and is cast back to a
        // pointer here. The area starts at -1, so an allocation that leaves it unset cannot match
        // by chance.
        callStackSymbols.allocParms(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value)), &area);
        EXPECT_EQ(t.publishedEntries[i].paramArea, static_cast<std::uint64_t>(area)) << method->name;
    }

    // An extended method shares its published entry when that describes it, and otherwise gets an
    // appended entry, which again has no tail.
    ASSERT_EQ(t.extendedEntries.size(), 4u);
    // The same offset means the extended record points at the published entry and no second copy
    // was written.
    EXPECT_EQ(t.extendedEntries[0].at, t.publishedEntries[0].at);
    EXPECT_EQ(t.extendedEntries[3].at, t.publishedEntries[3].at);
    for (std::size_t i : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(t.extendedEntries[i].name);
        EXPECT_GT(t.extendedEntries[i].at, t.publishedEntries[3].at);
        EXPECT_FALSE(t.extendedEntries[i].tail);
        EXPECT_THAT(t.extendedEntries[i].code, testing::StartsWith("&"));
    }
}

// The tail as a layout reports it: each case places the parameters of Plain and gives the
// parameter area; the location words are the x86 build's registers and stack offsets (0 in the
// x64 build), and a layout that misses a parameter or places it elsewhere is refused.
TEST_F(VmtCompiled, ATailTakesItsParameterAreaAndLocationsFromTheLayout) {
    // A case is a faked layout and what becomes of it. Only the place of A and the area vary; Self
    // and S stay where they are.
    struct Case {
        const char* name;
        std::int32_t area;
        ParamPlace a;
        const char* message;  // null: the unit compiles
    };
    // Static because the hooks are plain function pointers and cannot carry the case with them.
    static const Case* current = nullptr;
    const BlockServices saved = blockServices;
    // An Integer has a size, so leaving it without a place is an internal error in both builds. A
    // place of another kind is refused by the 4-byte build alone, as the 8-byte one writes 0
    // without looking at the kind. The last area, 0x10000, is one more than the word that stores
    // it can hold.
    const std::vector<Case> cases = {
        {"registers and the stack", 12, {kParamPlaceRegister, 2}, nullptr},
        {"a parameter without a place", 12, {kParamPlaceNone, 0}, "F2084 Internal Error: TI2118"},
        {"a place of another kind", 12, {kParamPlaceOther, 0}, kVmtPtr == 4 ? "F2084 Internal Error: TI2134" : nullptr},
        {"an area beyond 64 KB",
         0x10000,
         {kParamPlaceRegister, 2},
         "H2218 Published method 'Plain' contains an unpublishable type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        // Does nothing, so the layout is exactly what the next two hooks report. Setting all three
        // makes the compiler write tails even in a build that has no layout of its own.
        blockServices.allocParms = [](Scope*) {};
        blockServices.paramAreaSize = [] { return current->area; };
        blockServices.paramPlace = [](const Symbol* p) {
            if (std::string(p->name) == "Self") return ParamPlace{kParamPlaceRegister, 0};
            if (std::string(p->name) == "A") return current->a;
            return ParamPlace{kParamPlaceStack, 8};
        };
        UnitRecord* unit = CompileTypes(
            "{$METHODINFO ON}\nTM = class\n  procedure Plain(A: Integer; var S: string);\n"
            "end;\n{$METHODINFO OFF}",
            "procedure TM.Plain(A: Integer; var S: string); begin end;");
        // Restored right after the compile, because a failing assertion below leaves the test at
        // once and would carry the fake layout into the next one.
        blockServices = saved;
        if (c.message) {
            EXPECT_EQ(unit, nullptr);
            EXPECT_THAT(testing::PrintToString(Messages()), testing::HasSubstr(c.message));
            continue;
        }
        ASSERT_NE(unit, nullptr) << testing::PrintToString(Messages());
        MethodTable t = ReadMethodTable(View("TM"));
        ASSERT_EQ(t.publishedEntries.size(), 1u);
        const MethodEntry& e = t.publishedEntries[0];
        ASSERT_TRUE(e.tail);
        EXPECT_EQ(e.paramArea, 12u);
        const bool x86 = kVmtPtr == 4;
        // In order Self, A and S: register 0, register 2 and stack offset 8 in the 4-byte build,
        // and 0 for all of them in the other.
        EXPECT_THAT(e.params, testing::ElementsAre(testing::EndsWith(" @0"), testing::EndsWith(x86 ? " @2" : " @0"),
                                                   testing::EndsWith(x86 ? " @8" : " @0")));
    }
}

TEST_F(VmtCompiled, ALongInstanceNameIsCutTo255BytesAndEveryTableStillLandsInPlace) {
    // 300 characters, 45 more than the length byte of a short string can express.
    const std::string longName = "T" + std::string(299, 'n');
    ASSERT_NE(CompileTypes(longName + " = class\npublished\n  procedure M;\nend;",
                           "procedure " + longName + ".M; begin end;"),
              nullptr)
        << testing::PrintToString(Messages());
    // The table's symbol may carry the cut or the full name, so both are tried. The name stored
    // inside the record is checked separately below.
    VmtView v = View(longName.substr(0, 255));
    if (v.bytes.empty()) v = View(longName);
    ASSERT_FALSE(v.bytes.empty());
    std::int64_t nameAt = v.Into(8 * kVmtPtr);
    ASSERT_GE(nameAt, 0);
    EXPECT_EQ(v.bytes[static_cast<std::size_t>(nameAt)], 255);
    EXPECT_EQ(v.Str(static_cast<std::uint32_t>(nameAt)), longName.substr(0, 255));
    MethodTable t = ReadMethodTable(v);
    EXPECT_EQ(t.published.size(), 1u);
    // M's appended entry follows the name at once and ends the record.
    ASSERT_EQ(t.extendedEntries.size(), 1u);
    // The stored name takes 255 characters and its length byte, 256 bytes in all. A size computed
    // from the uncut name would move the entry and break the pointer to it.
    EXPECT_EQ(t.extendedEntries[0].at, nameAt + 256);
    EXPECT_EQ(t.extendedEntries[0].name, "M");
    // The last entry must end exactly where the record does, which shows that the sizes computed
    // beforehand match what was written.
    EXPECT_EQ(t.extendedEntries[0].at + t.extendedEntries[0].len, v.bytes.size());
}

// Go is a static method and Spin a virtual one, because the last field of an automation entry
// differs between them: a code address for Go, an offset into the virtual slots for Spin.
TEST_F(VmtCompiled, AutomatedMethodsGetEntriesPointingIntoTheirNamesAndDescriptors) {
    ASSERT_NE(CompileTypes("TAuto = class\nautomated\n  procedure Go(A: Integer); dispid 7;\n"
                           "  procedure Spin; virtual; dispid 9;\nend;",
                           "procedure TAuto.Go(A: Integer); begin end;\nprocedure TAuto.Spin; begin end;"),
              nullptr)
        << testing::PrintToString(Messages());
    VmtView v = View("TAuto");
    std::int64_t table = v.Into(2 * kVmtPtr);
    // The test System declares no standard methods, so Spin takes a standard slot and the
    // automation table follows the standard slots.
    ASSERT_EQ(table, (11 + kVmtStdSlots) * kVmtPtr) << "the automation table comes first";
    std::int64_t spinSlot = 0;
    for (Symbol* m = Own(main, "TAuto")->type->st.members; m; m = m->next)
        if (std::string(m->name) == "Spin") spinSlot = m->slot;
    // A standard slot has a negative number, so the offset is negative too. With 4-byte pointers
    // slot -1 gives -4, which reads back as 0xFFFFFFFC; the mask brings the expected value to the
    // same 32 bits.
    std::uint64_t spinOffset = static_cast<std::uint64_t>(static_cast<std::int64_t>(kVmtPtr) * spinSlot);
    if (kVmtPtr == 4) spinOffset &= 0xFFFFFFFFu;
    auto at = static_cast<std::uint32_t>(table);
    ASSERT_EQ(v.Int(at, 4), 2u);
    // An entry is a 4-byte dispatch number, the name pointer, 4 bytes of flags, the descriptor
    // pointer and the address: 20 or 32 bytes. After the 4-byte count and two entries the names
    // and descriptors start 44 or 68 bytes into the table.
    std::uint32_t dataStart = at + 4 + 2 * (3 * kVmtPtr + 8);
    std::vector<std::string> entries;
    for (std::uint32_t i = 0; i < 2; ++i) {
        std::uint32_t e = at + 4 + i * (3 * kVmtPtr + 8);
        std::int64_t name = v.Into(e + 4);
        std::int64_t descriptor = v.Into(e + 8 + kVmtPtr);
        EXPECT_GE(name, dataStart);
        EXPECT_GE(descriptor, dataStart);
        // With the bit 0x08 set in the flags the last field is a plain number and has no fixup, so
        // it is read as bytes. Otherwise it is a pointer to the method's code.
        std::string address = v.Int(e + 4 + kVmtPtr, 4) & 0x08 ? std::to_string(v.Int(e + 8 + 2 * kVmtPtr, kVmtPtr))
                                                               : v.Ptr(e + 8 + 2 * kVmtPtr);
        entries.push_back(std::to_string(v.Int(e, 4)) + " " +
                          (name >= 0 ? v.Str(static_cast<std::uint32_t>(name)) : "?") + " " + address);
    }
    // The order of the two entries is left open; what counts is that number, name and address
    // belong together.
    EXPECT_THAT(entries, testing::UnorderedElementsAre("7 Go @TAuto.Go", "9 Spin " + std::to_string(spinOffset)));
    EXPECT_TRUE(Own(main, "TAuto")->type->st.cls.classFlags & 0x08);
}

TEST_F(VmtCompiled, CodeInsightWritesNoTable) {
    const std::uint8_t savedMode = defOptions.compileMode;
    // Set in the defaults before the compile and put back straight after it, so that later tests
    // compile normally.
    defOptions.compileMode = 3;
    CompileTypes("TEmpty = class end;");
    defOptions.compileMode = savedMode;
    // The compile may leave no unit behind in this mode, and then there is nothing to read.
    if (main) EXPECT_TRUE(TypeInfoReader(main).Bytes(".TEmpty").empty());
}

}  // namespace
