// The body blob's layouts read from bytes built by hand: the unversioned layout of version 0 and
// what each later version added, the empty node stream, and the malformed blobs that stop the
// compile with the internal error "I" before anything outside the blob is read.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "body_blobs.h"
#include "attributes.h"
#include "portable_body_fixture.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_coder.h"

namespace {

// Builds body blobs item by item, reads them back through ReadBodyBlob and checks the resulting
// body or the internal error that stopped the read. BlobBytes collects the bytes together with the
// symbol and type tables that its numbers refer to. Read points these two globals at the tables of
// the blob in hand, and the lookup services installed by SetUp resolve numbers through them, so a
// blob has to outlive its read. The last test reads no bytes and asks ShouldWriteBodyBlob which
// bodies are stored at all.
std::vector<Symbol*>* blobSymbols = nullptr;
std::vector<TypeRecord*>* blobTypes = nullptr;

// Blob bytes, written item by item with the unit file's own forms; symbols and types are numbered
// by the test's tables, which the reader is given.
class BlobBytes {
public:
    BlobBytes& U(std::uint32_t v) {
        return Put([&](AttrCursor* c) { AttrWrUnSigned(c, v); });
    }
    BlobBytes& S(std::int32_t v) {
        return Put([&](AttrCursor* c) { AttrWrSigned(c, v); });
    }
    // Appends bytes without encoding them, for node streams and four-byte line entries. The
    // parameter hides the member of the same name, hence the this-> in the body.
    BlobBytes& Raw(std::vector<std::uint8_t> bytes) {
        this->bytes.insert(this->bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Writes a symbol as its number in this blob's own table, so the number means something only
    // while blobSymbols points at that table.
    BlobBytes& Sym(Symbol* s) { return U(NumberIn(&symbols, s)); }
    BlobBytes& Type(TypeRecord* t) { return U(NumberIn(&types, t)); }

    std::vector<std::uint8_t> bytes;
    std::vector<Symbol*> symbols;
    std::vector<TypeRecord*> types;

private:
    // Encodes one item with a fresh writer and appends the result, so an item's bytes do not
    // depend on what came before it. The writer's buffer is copied out before it is freed.
    BlobBytes& Put(const std::function<void(AttrCursor*)>& write) {
        AttrCursor c;
        AttrWriterInit(&c, "blob");
        write(&c);
        bytes.insert(bytes.end(), c.data, c.data + c.size);
        AttrWriterFree(&c);
        return *this;
    }
};

class BodyBlobLayoutTest : public PortableBodyTest {
protected:
    void SetUp() override {
        PortableBodyTest::SetUp();
        saved = unitCoderServices;
        // Starts from empty services, so that a read gets its symbols and types from the two
        // lookups below and not from whatever an earlier user installed. The lambdas capture
        // nothing and reach the tables through the globals.
        unitCoderServices = UnitCoderServices{};
        unitCoderServices.symAt = [](std::uint32_t i) { return NumberedIn(*blobSymbols, i); };
        unitCoderServices.typeAt = [](std::uint32_t i) { return NumberedIn(*blobTypes, i); };
        ResumeMain();
        integer = System("Integer");
        owner = DeclareRoutine("Stored", false);
        constant = Declare(kSymConst, "Stored2", integer);
        label = Local(kSymLabel, "Again", nullptr);
        local = Local(kSymVar, "L", integer);
    }
    void TearDown() override {
        // The services are global state; putting the saved ones back keeps these lookups out of
        // later tests.
        unitCoderServices = saved;
        PortableBodyTest::TearDown();
    }

    // Reads the whole of bytes: the body, and whether the cursor ended at the blob's end.
    PortableBody* Read(BlobBytes& blob, Symbol* of, bool* atEnd = nullptr) {
        // Set again on each read, because the tables belong to the caller's blob and tests build a
        // new blob per case.
        blobSymbols = &blob.symbols;
        blobTypes = &blob.types;
        AttrCursor c;
        AttrReaderInit(&c, blob.bytes.data(), static_cast<std::int32_t>(blob.bytes.size()), "U.xqu");
        PortableBody* body = ReadBodyBlob(&c, of);
        // Nothing left over shows that the reader took exactly the items of the layout; a skipped
        // or doubled item could otherwise still yield plausible fields.
        if (atEnd) *atEnd = AttrRemaining(&c) == 0;
        return body;
    }
    // The internal error a read stops with, or "" when it returns.
    std::string Failure(BlobBytes& blob, Symbol* of) {
        // Cleared first so that the last text belongs to this read and not to an earlier case of
        // the same loop.
        host.messages.clear();
        if (Protected([&] { Read(blob, of); }) == 0) return "";
        // A stop without a message gets a text of its own, since "" already means that the read
        // returned.
        return Texts().empty() ? "(no message)" : Texts().back();
    }

    // A version-12 blob of one label slot and one type slot, with the given middle.
    static void Version12(BlobBytes* b, std::uint32_t symbolCount = 1, std::uint32_t typeIndex = 0) {
        // The leading 0 marks a versioned blob, then come version 12, length 1, the one-byte node
        // stream and the wide flag. The counts follow, with the local slots second among them, and
        // the symbol count closes the line.
        b->U(0).U(12).U(1).Raw({0}).U(1).U(1).U(1).U(0).U(0).S(-1).Sym(nullptr).U(symbolCount);
        b->U(0).U(0).U(0);
        for (std::uint32_t i = 0; i < symbolCount; ++i) b->Sym(nullptr).U(typeIndex).U(0).U(0).U(0).U(0);
        // One type slot, no used units and no parameter flags, then body kind 0, its symbol and
        // its field number. Those last three items take one byte each, which the body kind case
        // relies on.
        b->U(1).U(8).U(0).U(0).U(0).Sym(nullptr).U(0);
    }

    UnitCoderServices saved{};
    TypeRecord* integer = nullptr;
    Symbol* owner = nullptr;
    Symbol* constant = nullptr;
    Symbol* label = nullptr;
    Symbol* local = nullptr;
};

TEST_F(BodyBlobLayoutTest, AFirstValueOtherThanZeroIsTheBlobLengthOfTheUnversionedLayout) {
    // The same bytes are read for a routine and for a constant: this layout stores no body kind,
    // so the reader has to take it from the owner.
    for (Symbol* of : {owner, constant}) {
        BlobBytes b;
        // Length 2 and the node stream; no wide flag; counts; no type slots beyond 0; the old
        // symbol entries (selector 0, symbol, field number); no parameter flags, no body kind.
        b.U(2).Raw({7, 9}).U(1).U(2).U(3).U(0).S(-1).Sym(nullptr).U(2);
        b.U(5).U(3).U(1).Raw({2, 0, 0, 0});
        b.U(0).Sym(label).U(0).U(0).Sym(local).U(0);
        b.U(2).U(8).U(2).Type(integer);
        b.U(0);
        bool atEnd = false;
        PortableBody* body = Read(b, of, &atEnd);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(atEnd);
        EXPECT_EQ(body->version, 0u);
        EXPECT_EQ(body->blobLength, 2);
        EXPECT_EQ(body->blob[1], 9);
        EXPECT_EQ(body->wideValues, 0u);
        EXPECT_EQ(body->paramCount, 0u);
        EXPECT_EQ(body->bodyKind, of == constant ? kBodyTypeConst : kBodyRoutine);
        EXPECT_EQ(body->lastLine, 8);
        EXPECT_EQ(body->lineCapacity, 1u);
        EXPECT_EQ(body->lines[0], 2);
        // The label takes no type; the local takes the slot that denotes its type.
        EXPECT_EQ(body->symRefEntries[0].symbol, label);
        EXPECT_EQ(body->symRefEntries[0].typeIndex, 0u);
        EXPECT_EQ(body->symRefEntries[1].symbol, local);
        EXPECT_EQ(body->symRefEntries[1].typeIndex, 1u);
    }
}

// One body in the layout of a version, as that version's writer wrote it: wide flag 1, parameter
// flag 6, body kind 2 with the context symbol and field 7, member flag 1, symbol flags 8, and an
// open-array type slot with depth 3 naming the first parameter.
void WriteInVersion(BlobBytes* b, std::uint32_t version, Symbol* context, Symbol* param) {
    // In version 0 the length comes first, and being 1 here it cannot be taken for the 0 that
    // announces a version number.
    if (version == 0) {
        b->U(1);
    } else {
        b->U(0).U(version).U(1);
    }
    b->Raw({0});
    if (version >= 8) b->U(1);
    b->U(1).U(1).U(1).U(0).S(-1).Sym(nullptr).U(1).U(0).U(0).U(0);
    // The old entry is a selector, the symbol and a field number, with no type index; from version
    // 2 on the index 1 is written out, and later versions append to the entry.
    if (version < 2) {
        b->U(0).Sym(param).U(0);
    } else {
        b->Sym(param).U(1).U(0);
        if (version >= 5) b->U(1).U(0);
        if (version >= 6) b->U(8);
    }
    // Two type slots, of which slot 1 is written with kind 7, the open array. Only version 12 puts
    // a depth before the parameter index 0.
    b->U(2).U(8).U(7);
    if (version >= 12) b->U(3);
    b->U(0).U(0);
    if (version >= 1) b->U(1).U(6);
    if (version >= 3) b->U(2).Sym(context);
    if (version >= 4) b->U(7);
}

TEST_F(BodyBlobLayoutTest, EachVersionReadsWhatItsWriterWrote) {
    // Added before any read, because the open-array slot names parameter 0 of the owner, and
    // versions 0 and 1 find the symbol's type slot by matching against that parameter's type.
    Symbol* param = AddParam(owner->type, kSymValParam, "P", integer);
    // Covers each version at which WriteInVersion changes the layout, and also 7 and 11, the last
    // ones before the wide flag and the depth come in.
    for (std::uint32_t version : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 11u, 12u}) {
        SCOPED_TRACE(version);
        BlobBytes b;
        WriteInVersion(&b, version, local, param);
        bool atEnd = false;
        PortableBody* body = Read(b, owner, &atEnd);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(atEnd);
        EXPECT_EQ(body->version, version);
        EXPECT_EQ(body->wideValues, version >= 8 ? 1u : 0u);
        EXPECT_EQ(body->paramCount, version >= 1 ? 1u : 0u);
        if (version >= 1) {
            EXPECT_EQ(body->paramFlags[0], 6u);
        }
        EXPECT_EQ(body->bodyKind, version >= 3 ? kBodyRoutineConst : kBodyRoutine);
        EXPECT_EQ(body->declRef.symbol, version >= 3 ? local : nullptr);
        EXPECT_EQ(body->declRef.fieldNumber, version >= 4 ? 7u : 0u);
        // Before version 3 no context symbol is stored, so there is nothing to resolve; a symbol
        // read from the blob starts out unresolved.
        EXPECT_EQ(body->declRef.state, version >= 3 ? kMemberRefUnresolved : kMemberRefResolved);
        EXPECT_EQ(body->symRefEntries[0].symbol, param);
        EXPECT_EQ(body->symRefEntries[0].implementation, version >= 5 ? 1 : 0);
        EXPECT_EQ(body->usageFlags[0], version >= 6 ? 8 : 0);
        // Versions 0 and 1 type the slot from its symbol: the slot whose type is the parameter's.
        EXPECT_EQ(body->symRefEntries[0].typeIndex, 1u);
        EXPECT_EQ(body->typeRefs[1].kind, kTypeRefOpenArray);
        EXPECT_EQ(body->typeRefs[1].depth, version >= 12 ? 3u : 0u);
        EXPECT_EQ(body->typeRefs[1].index, 0u);
    }
}

TEST_F(BodyBlobLayoutTest, AnEmptyNodeStreamGivesNoBodyAndNoError) {
    BlobBytes b;
    b.U(0).U(12).U(0);
    host.messages.clear();
    // The inner check would be skipped if the read stopped, so the result of Protected is checked
    // as well.
    EXPECT_EQ(Protected([&] { EXPECT_EQ(Read(b, owner), nullptr); }), 0);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(BodyBlobLayoutTest, MalformedBlobsStopWithTheInternalErrorOfTheirFault) {
    Symbol* stranger = Local(kSymVar, "Stranger", integer);
    struct Case {
        const char* what;
        std::function<void(BlobBytes*)> build;
        // Null stands for the fixture's owner routine; only the case that needs a constant names
        // another symbol.
        Symbol* of;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a version newer than the compiler's", [](BlobBytes* b) { b->U(0).U(13).U(1).Raw({0}); }, nullptr,
         "F2084 Internal Error: I3402"},
        {"a node stream longer than the bytes left",
         [](BlobBytes* b) {
             // Announces 40 bytes of node stream with two bytes left.
             b->U(0).U(12).U(40).Raw({0, 0});
         },
         nullptr, "F2084 Internal Error: I3401"},
        {"more symbol slots than bytes",
         [](BlobBytes* b) { b->U(0).U(12).U(1).Raw({0}).U(1).U(1).U(0).U(0).U(0).S(-1).U(0).U(100000); }, nullptr,
         "F2084 Internal Error: I3401"},
        {"more lines than bytes",
         [](BlobBytes* b) { b->U(0).U(12).U(1).Raw({0}).U(1).U(1).U(0).U(0).U(0).S(-1).U(0).U(0).U(0).U(0).U(9); },
         nullptr, "F2084 Internal Error: I3401"},
        {"more local slots than slots",
         [](BlobBytes* b) {
             // Two local slots against one symbol slot. The four zero bytes leave enough data for
             // the symbol count to pass the check against the remaining bytes, so the range error
             // I3403 is met and not I3401.
             b->U(0).U(12).U(1).Raw({0}).U(1).U(1).U(2).U(0).U(0).S(-1).U(0).U(1).Raw({0, 0, 0, 0});
         },
         nullptr, "F2084 Internal Error: I3403"},
        {"a type index past the type slots", [](BlobBytes* b) { BodyBlobLayoutTest::Version12(b, 1, 5); }, nullptr,
         "F2084 Internal Error: I3403"},
        {"a root beyond the node slots",
         [](BlobBytes* b) {
             // Laid out as in Version12, but with no local slots and with 6 in the root's place.
             b->U(0).U(12).U(1).Raw({0}).U(1).U(1).U(0).U(6).U(0).S(-1).Sym(nullptr).U(1).U(0).U(0).U(0);
             b->Sym(nullptr).U(0).U(0).U(0).U(0).U(0).U(1).U(8).U(0).U(0).U(0).Sym(nullptr).U(0);
         },
         nullptr, "F2084 Internal Error: I3403"},
        {"a body kind that does not exist",
         [](BlobBytes* b) {
             BodyBlobLayoutTest::Version12(b);
             // Cuts off body kind, symbol and field number, one byte each, to write them again
             // with kind 3.
             b->bytes.resize(b->bytes.size() - 3);
             b->U(3).Sym(nullptr).U(0);
         },
         nullptr, "F2084 Internal Error: I3404"},
        {"a version 1 slot that holds only a type",
         [&](BlobBytes* b) {
             b->U(0).U(1).U(1).Raw({0}).U(1).U(1).U(0).U(0).S(-1).Sym(nullptr).U(1).U(0).U(0).U(0);
             // Selector 1 announces a type where selector 0 would announce a symbol.
             b->U(1).Type(integer).U(1).U(8).U(0).U(0);
         },
         nullptr, "F2084 Internal Error: I3405"},
        {"a version 0 constant whose slot type comes from a parameter list",
         [&](BlobBytes* b) {
             b->U(1).Raw({0}).U(1).U(1).U(0).U(0).S(-1).Sym(nullptr).U(1).U(0).U(0).U(0);
             // Version 0 gives the symbol no type index, so its type has to be matched against the
             // type slots. The only one beyond slot 0 is an open array over parameter 0, and the
             // owner here is a constant, which has no parameter list.
             b->U(0).Sym(stranger).U(0).U(2).U(8).U(7).U(0).U(0);
         },
         constant, "F2084 Internal Error: I3406"},
        {"a symbol the unit does not have",
         [](BlobBytes* b) { b->U(0).U(12).U(1).Raw({0}).U(1).U(1).U(0).U(0).U(0).S(-1).U(77); }, nullptr,
         "F2084 Internal Error: I3407"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlobBytes b;
        c.build(&b);
        EXPECT_EQ(Failure(b, c.of ? c.of : owner), c.message);
    }
}

TEST_F(BodyBlobLayoutTest, EveryCutOfAWholeBlobStopsWithAnInternalError) {
    BlobBytes whole;
    // The local can stand in for a parameter because a version 12 entry carries its type index and
    // needs no matching.
    WriteInVersion(&whole, 12, local, local);
    // The whole blob must read cleanly first, or the failures below would prove nothing about the
    // cuts.
    ASSERT_EQ(Failure(whole, owner), "");
    for (std::size_t n = 0; n < whole.bytes.size(); ++n) {
        SCOPED_TRACE(n);
        // The copy brings the symbol and type tables along, so numbers still resolve and the
        // missing bytes are the only fault.
        BlobBytes cut = whole;
        cut.bytes.resize(n);
        // Only the start of the message is compared, because the error number depends on the item
        // the cut falls in.
        EXPECT_EQ(Failure(cut, owner).rfind("F2084 Internal Error: I", 0), 0u);
    }
}

TEST_F(BodyBlobLayoutTest, GenericBodiesPersistWhereverTheyAreDeclaredAndInlineOnesOnlyFromTheInterface) {
    // Without type parameters on box, the cases for its method and its constant would not be about
    // generics.
    ASSERT_NE(box->gen.typeParams, nullptr);
    Symbol* method = Local(kSymMethod, "Get", nullptr);
    method->type = NewProcedureType();
    method->type->outerType = box;
    Symbol* boxConst = Local(kSymConst, "Size", integer);
    // Membership in box is what separates this constant from plainConst, which is otherwise
    // declared the same way.
    SetContainerType(boxConst, box);
    Symbol* plainConst = Local(kSymConst, "Plain", integer);
    Symbol* hidden = Declare(kSymProc, "Hidden", NewProcedureType(), 0);
    Symbol* notInline = DeclareRoutine("NotInline", false);
    Symbol* inlined = DeclareRoutine("Inlined", false);
    inlined->type->proc.routineFlags |= kProcFlagInlineKept;
    Symbol* automatic = DeclareRoutine("Automatic", false);
    automatic->type->proc.routineFlags |= kProcFlagAutoInline;
    struct Case {
        const char* what;
        Symbol* owner;
        std::uint8_t bodyKind;
        std::int32_t blobLength;
        int written;
    };
    // Some rows differ in a single input: method is written with length 4 but not with length 0,
    // and plainConst is written as a routine's constant but not as a type constant. The body kind
    // therefore counts as well as the symbol.
    const Case cases[] = {
        {"a method of a generic type, local", method, kBodyRoutine, 4, 1},
        {"a constant of a generic type", boxConst, kBodyTypeConst, 4, 1},
        {"a generic constant of a routine", plainConst, kBodyRoutineConst, 4, 1},
        {"an empty node stream", method, kBodyRoutine, 0, 0},
        {"a constant outside generics, local", plainConst, kBodyTypeConst, 4, 0},
        {"a routine of the implementation", hidden, kBodyRoutine, 4, 0},
        {"an interfaced routine not inline", notInline, kBodyRoutine, 4, 0},
        {"an interfaced inline routine", inlined, kBodyRoutine, 4, 1},
        {"an interfaced candidate of automatic inlining", automatic, kBodyRoutine, 4, 1},
        {"an interfaced constant", constant, kBodyTypeConst, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed except for the body kind and the length, the two fields that the cases vary.
        PortableBody body{};
        body.bodyKind = c.bodyKind;
        body.blobLength = c.blobLength;
        EXPECT_EQ(ShouldWriteBodyBlob(c.owner, &body), c.written);
    }
}

}  // namespace
