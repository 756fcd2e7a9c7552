// The Win64 build of the evaluator host's link units against the 64-bit stand-in evaluator: the
// iterators over compilation units and function entries that the link unit hands out, the symbol
// file name, the application-domain answer, and the slots the Win64 kernel answers with a fixed
// report.
#include <cstring>

#include "EvalFixtures.h"
#include "Inspect32.h"
#include "LinkUnit32.h"
#include "SrcLines32.h"

namespace {
using Calls = std::vector<std::string>;

// The base lies above 4 GiB, so an address cut to 32 bits (0x12340000) would fail the comparisons
// below.
constexpr uint64_t imageBase = 0x7FF612340000ull;

// The evaluator's slots called since the last look, without the binding of its callback table
// that precedes every use.
Calls queries() {
    Calls out;
    // Reading the log also empties it, so a call is reported by one queries() only; tests that
    // check twice see just what came in between.
    for (const std::string& c : fakeCalls())
        if (c != "setCallBacks" && c != "setEvaluatorContext") out.push_back(c);
    return out;
}

class Win64LinkUnit : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        e = boundBackEnd();
        // These arguments resurface in the tests: 2 as the argument of "symTabPath 2", and the
        // base plus 0x1500, 0x7FF612341500, as the answer of entryPoint.
        lu = new LinkUnit32(*e, 2, true, imageBase + 0x1500, &image);
        e->addLinkUnit(lu);
        // Drops the calls logged during set-up, so that queries() in a test starts from an empty
        // log.
        fakeCalls();
    }
    void TearDown() override {
        FakeEvalScript& f = fakeScript();
        f.nFuncs = 0;
        f.nUnits = 0;
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when e can still be null.
        if (e) finish(e);
        EvalTest::TearDown();
    }
    // A client's iterators, as the link unit's entries hand them out.
    IDbkFuncEntries* funcEntries() {
        IDbkFuncEntries* it = nullptr;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. The
        // caller receives one reference and has to Release it.
        EXPECT_EQ(lu->getFuncEntries(&it), S_OK);
        EXPECT_NE(it, nullptr);
        return it;
    }
    IDbkCompUnits* compUnits() {
        IDbkCompUnits* it = nullptr;
        EXPECT_EQ(lu->getCompUnits(&it), S_OK);
        EXPECT_NE(it, nullptr);
        return it;
    }
    void scriptFuncs(int n) {
        // Static literals, so the texts outlast this call. There are eight of them, so n must not
        // exceed 8.
        static const char* names[] = {"main", "add", "sub", "mul", "div", "neg", "inc", "dec"};
        FakeEvalScript& f = fakeScript();
        f.nFuncs = n;
        for (int i = 0; i < n; ++i) {
            f.funcNames[i] = names[i];
            f.funcAddrs[i] = imageBase + 0x1000 + 0x100 * uint64_t(i);
        }
    }
    void scriptUnits(int n) {
        // Five names, so n must not exceed 5.
        static const char* names[] = {"prog.os", "util.os", "maths.os", "text.os", "io.os"};
        FakeEvalScript& f = fakeScript();
        f.nUnits = n;
        for (int i = 0; i < n; ++i) f.unitNames[i] = names[i];
    }

    TestBackEnd* e = nullptr;
    LinkUnit32* lu = nullptr;
    TestExe image{"C:\\apps\\prog.exe", imageBase, "prog"};
};

TEST_F(Win64LinkUnit, FunctionEntriesCarry64BitAddressesAndStayOwnedByTheIterator) {
    scriptFuncs(3);
    IDbkFuncEntries* it = funcEntries();
    DbkFuncEntry buf[4];
    int32_t got = -1;
    ASSERT_EQ(it->next(buf, 4, &got), S_OK);
    ASSERT_EQ(got, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buf[i].addr.form, uint32_t(DAF_64));
        EXPECT_EQ(buf[i].addr.u.a64.off, imageBase + 0x1000 + 0x100 * uint64_t(i));
        EXPECT_EQ(buf[i].size, 16u * unsigned(i + 1));
        EXPECT_EQ(buf[i].flags, unsigned(i));
    }
    // The names are the iterator's copies: the evaluator's texts may change meanwhile.
    char transient[] = "add";
    fakeScript().funcNames[1] = transient;
    EXPECT_NE(buf[1].name, static_cast<const char*>(transient));
    EXPECT_STREQ(buf[0].name, "main");
    EXPECT_STREQ(buf[1].name, "add");
    EXPECT_STREQ(buf[2].name, "sub");
    EXPECT_EQ(queries(), (Calls{"getFuncEntryPoints"}));
    // Released last because the names in buf belong to the iterator and are read up to here.
    it->Release();
}

TEST_F(Win64LinkUnit, CompilationUnitsAreAskedForOnceWithFlagOne) {
    scriptUnits(3);
    IDbkCompUnits* it = compUnits();
    EXPECT_TRUE(queries().empty()) << "nothing is collected before the first skip or next";
    // This first skip triggers the collection and moves past "prog.os", so buf[0] below is
    // "util.os" with index 1: the index counts from the start of the list, not of the buffer.
    EXPECT_EQ(it->skip(1), S_OK);
    DbkCompUnit buf[4];
    int32_t got = -1;
    ASSERT_EQ(it->next(buf, 4, &got), S_OK);
    ASSERT_EQ(got, 2);
    EXPECT_STREQ(buf[0].compUnitName, "util.os");
    EXPECT_EQ(buf[0].compUnitIndex, 1);
    EXPECT_EQ(buf[0].indexOfFirstSourceFile, 2);
    EXPECT_EQ(buf[0].indexOfLastSourceFile, 3);
    EXPECT_STREQ(buf[1].compUnitName, "maths.os");
    // The end of the list is still S_OK; only the count of 0 tells the client to stop.
    EXPECT_EQ(it->next(buf, 4, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(queries(), (Calls{"getCompUnitNames 1"}));
    it->Release();
}

TEST_F(Win64LinkUnit, UnitCountIsTheEvaluatorsAnswerEntryCountTheEntriesDelivered) {
    struct Case {
        int delivered;
        int answer;
        int32_t units;    // handed out by the unit iterator
        int32_t entries;  // handed out by the entry iterator
    } cases[] = {
        {3, -1, 3, 3},  // the answer is the number delivered
        {3, 1, 1, 3},   // fewer answered than delivered
        {3, 0, 0, 3},
        {2, 5, 2, 2},  // more answered than delivered: the records end at the last delivered
    };
    // Units handed out are the smaller of answer and delivered, with -1 standing for the delivered
    // number: {3, 1} gives 1 and {2, 5} gives 2. Entries ignore the answer, so {3, 0} still gives
    // 3.
    for (const Case& c : cases) {
        scriptUnits(c.delivered);
        scriptFuncs(c.delivered);
        fakeScript().unitCountAnswer = c.answer;
        fakeScript().funcCountAnswer = c.answer;
        // Fresh iterators for each case, because one that has collected its list does not ask the
        // evaluator again.
        IDbkCompUnits* units = compUnits();
        IDbkFuncEntries* entries = funcEntries();
        DbkCompUnit ubuf[8];
        DbkFuncEntry fbuf[8];
        int32_t gotUnits = -1, gotEntries = -1;
        EXPECT_EQ(units->next(ubuf, 8, &gotUnits), S_OK);
        EXPECT_EQ(entries->next(fbuf, 8, &gotEntries), S_OK);
        EXPECT_EQ(gotUnits, c.units) << c.delivered << " delivered, " << c.answer << " answered";
        EXPECT_EQ(gotEntries, c.entries) << c.delivered << " delivered, " << c.answer << " answered";
        units->Release();
        entries->Release();
    }
}

TEST_F(Win64LinkUnit, CursorMovesOnlyOverWhatExists) {
    scriptFuncs(5);
    IDbkFuncEntries* it = funcEntries();
    DbkFuncEntry buf[8];
    // The fill pattern makes a write to the buffer's first byte visible where nothing may be
    // copied.
    std::memset(buf, 0x5A, sizeof buf);
    int32_t got = -1;

    // Nothing asked for: nothing copied, the cursor stays, no buffer needed.
    EXPECT_EQ(it->next(buf, 0, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buf)[0], 0x5A);
    EXPECT_EQ(it->next(nullptr, 0, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(it->skip(2), S_OK);
    ASSERT_EQ(it->next(buf, 1, &got), S_OK);
    ASSERT_EQ(got, 1);
    // Two skipped entries, "main" and "add", lead to "sub"; had the zero-length reads moved the
    // cursor, another name would appear.
    EXPECT_STREQ(buf[0].name, "sub");

    // Past the end: positioned at the end, and the following reads copy nothing.
    EXPECT_EQ(it->skip(100), S_OK);
    std::memset(buf, 0x5A, sizeof buf);
    EXPECT_EQ(it->next(buf, 8, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buf)[0], 0x5A);
    it->Release();

    scriptUnits(2);
    IDbkCompUnits* units = compUnits();
    EXPECT_EQ(units->skip(3), S_OK);
    DbkCompUnit ubuf[2];
    EXPECT_EQ(units->next(ubuf, 2, &got), S_OK);
    EXPECT_EQ(got, 0);
    units->Release();
}

TEST_F(Win64LinkUnit, ReadingWithoutABufferIsReportedAndHandsOutNothing) {
    scriptUnits(2);
    IDbkCompUnits* it = compUnits();
    AssertCapture capture;
    int32_t got = -1;
    // A null buffer is accepted for a count of 0 but raises one assertion for a count of 2, and
    // the cursor stays at the first unit.
    EXPECT_EQ(it->next(nullptr, 2, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(capture.messages.size(), 1u);
    DbkCompUnit buf[2];
    EXPECT_EQ(it->next(buf, 2, &got), S_OK);
    EXPECT_EQ(got, 2) << "the units not handed out are still there";
    it->Release();
}

TEST_F(Win64LinkUnit, IteratorsKeepTheirLinkUnitForTheirLifeOnly) {
    scriptUnits(1);
    uint32_t before = lu->refCount();
    IDbkCompUnits* units = compUnits();
    IDbkFuncEntries* entries = funcEntries();
    // Each iterator holds one reference to the link unit and gives it back when its own count
    // reaches 0.
    EXPECT_EQ(lu->refCount(), before + 2);
    EXPECT_EQ(units->Release(), 0u) << "the client's one reference is the only one";
    EXPECT_EQ(entries->Release(), 0u);
    EXPECT_EQ(lu->refCount(), before);

    // Asked for nothing: no iterator is made.
    EXPECT_EQ(lu->getCompUnits(nullptr), S_OK);
    EXPECT_EQ(lu->getFuncEntries(nullptr), S_OK);
    EXPECT_EQ(lu->refCount(), before);
}

TEST_F(Win64LinkUnit, AnOrphanedLinkUnitHasNothingToList) {
    scriptUnits(2);
    scriptFuncs(2);
    IDbkCompUnits* units = compUnits();
    IDbkFuncEntries* entries = funcEntries();
    // The kernel lets the unit go while the client still iterates it.
    e->delLinkUnit(lu);
    ASSERT_TRUE(lu->orphaned());
    // Discards whatever the removal logged, leaving only calls made by the two next calls to be
    // checked.
    fakeCalls();
    DbkCompUnit ubuf[2];
    DbkFuncEntry fbuf[2];
    int32_t got = -1;
    EXPECT_EQ(units->next(ubuf, 2, &got), S_OK);
    EXPECT_EQ(got, 0);
    // Reset because the units' answer already left 0 here, which would hide an untouched count.
    got = -1;
    EXPECT_EQ(entries->next(fbuf, 2, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(queries().empty()) << "the evaluator is not asked about a unit it no longer holds";
    units->Release();
    entries->Release();
}

TEST_F(Win64LinkUnit, SymbolFileIsTheEvaluatorsPathOrEmpty) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {{"C:\\apps\\prog.rsm", "C:\\apps\\prog.rsm"}, {nullptr, ""}};
    for (const Case& c : cases) {
        fakeScript().symPath = c.path;
        LPSTR names = nullptr;
        EXPECT_EQ(lu->symFileNames(&names), S_OK);
        ASSERT_NE(names, nullptr);
        EXPECT_STREQ(names, c.expected);
        // One query in each pass shows that the path is asked for anew on every call, so the
        // second pass sees the null path and yields an empty string.
        EXPECT_EQ(queries(), (Calls{"symTabPath 2"})) << "asked with the unit's symbol-table index";
    }
    EXPECT_EQ(lu->symFileNames(nullptr), S_OK);
}

TEST_F(Win64LinkUnit, AddressesOfTheLinkUnitAre64Bit) {
    DbkProcAddr_t a{};
    EXPECT_EQ(lu->entryPoint(&a), S_OK);
    EXPECT_EQ(a.form, uint32_t(DAF_64));
    EXPECT_EQ(a.u.a64.off, imageBase + 0x1500);
    // The same variable is reused, so the base must overwrite the entry point, 0x1500 higher.
    EXPECT_EQ(lu->baseAddress(&a), S_OK);
    EXPECT_EQ(a.form, uint32_t(DAF_64));
    EXPECT_EQ(a.u.a64.off, imageBase);
}

TEST_F(Win64LinkUnit, NoApplicationDomain) {
    // Starting from a non-null name and 9 proves that both outputs are actually written.
    LPSTR name = const_cast<LPSTR>("domain");
    int32_t id = 9;
    EXPECT_EQ(lu->appDomainInfo(&name, &id), S_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(lu->appDomainInfo(nullptr, nullptr), S_OK);
}

// What the kernel does not offer answers 0xE0000009 with nothing written and no assertion, and the
// link unit serves the next call as ever.
TEST_F(Win64LinkUnit, SlotsTheKernelDoesNotServeAnswerNotOfferedWithoutAnAssertion) {
    auto* insp = static_cast<Inspect32*>(e->newInsp(t1, "x", CodePos{0, 0, 0}, 0));
    DbkScope scopes[2]{};
    int32_t n = -1;
    IDbkScopeInfo* info = nullptr;
    int32_t word = 5;
    int32_t index = 5;
    DbkProcAddr_t at{};
    AssertCapture capture;

    // The code has its top bit set and is negative as a signed result, hence the cast before
    // comparing.
    EXPECT_EQ(uint32_t(e->getRootScopes(scopes, 2, &n)), 0xE0000009u);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(uint32_t(e->getScopeInfo(scopes[0], &info)), 0xE0000009u);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(uint32_t(insp->bindToLocation(&word)), 0xE0000009u);
    EXPECT_EQ(word, 5);
    EXPECT_EQ(uint32_t(lu->getCompUnitIndex(&at, &index)), 0xE0000009u);
    // Unlike n, info and word, which keep their starting values, index is written: it goes from 5
    // to 0.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(uint32_t(lu->getCompUnitNamesCallback(const_cast<char*>("u"), 0, 0, 0)), 0xE0000009u);
    // This callback reports refusal as -1 instead of the 0xE0000009 code.
    EXPECT_EQ(lu->getFuncEntryPointsCallback(const_cast<char*>("f"), imageBase, 4, 0), -1);
    EXPECT_EQ(capture.conditions(), Calls{});
    LPSTR domain = nullptr;
    int32_t domainId = 9;
    EXPECT_EQ(lu->appDomainInfo(&domain, &domainId), S_OK);
    EXPECT_EQ(domainId, 0);
    insp->Release();
}
}  // namespace
