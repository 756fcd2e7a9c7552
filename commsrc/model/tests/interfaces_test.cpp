// The interface ids, bases and slot orders of the object model, checked against a table
// written out by hand, and the C++ declarations' real function-table slots checked against it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DbkGuid.h"
#include "DbkIidName.h"
#include "DbkInterfaceTable.h"
#include "DbkInterfaces.h"

namespace {

// One row per interface, kept independent of the declarations so that a change there shows up as a
// difference. Clients call by slot, so the order of the methods counts as much as their names.
struct Expected {
    const char* name;
    // In capitals, because the comparison is with the output of dbkGuidText, which writes
    // capitals.
    const char* iid;
    // The direct base, whose slots come before the interface's own.
    const char* base;
    // Includes every inherited slot. IDbkTContextIA32 has IUnknown's 3, IDbkTContext's 3 and 4 of
    // its own, hence 10.
    unsigned slots;       // total, IUnknown's three included
    // Separated by blanks. A list that runs over several literals needs a blank at the end of
    // each, or the names at the joint fuse into one.
    const char* methods;  // own methods, in slot order
};

// clang-format off
const Expected expected[] = {
  {"IDbkSession", "3E02170C-2595-11D6-B627-00C04F6BC5A3", "IUnknown", 19,
   "start createProcess attachProcess destroyProcess getProcIds getProc getLastErrInfo destruct "
   "evaluate getOpt setOpt waitForNextCallback connectToHost getConnectionInfo getOsProcs processEvents"},
  {"IDbkProc", "092E9CBF-071B-11D3-83A5-00C04F6BC736", "IUnknown", 44,
   "procType procState dbkProcId dbkHostId procOsInfo getThreadIds getThread stop run runToFirstSource "
   "terminate reStart detach getMem setMem findLineCodes findSourceLine getSrcLines getNearestSymName "
   "getLinkName getDisasm disasmAt getOpt setOpt getEvaluatorIds getEvaluator getLinkUnit reloadLinkUnit "
   "newSrcBkPt newAddrBkPt setHLEvBkPt setXEvBkPt setOrbEvBkPt delBkPt delAllBkPts getNextEvent "
   "clearPendingLogEvents isEvaluatorBusy addrOfEnclosingProcedure convertAddr setClntOps"},
  {"IDbkThread", "65FB7680-92DC-11D7-94C8-005056C00001", "IUnknown", 32,
   "threadType threadState dbkThreadId whyStoppedMask faultString threadOsInfo ourProc run stop stmtStep "
   "stmtStepOver instrStep instrStepOver returnFromFunction getContext getDisasm getEvaluator setEvaluator "
   "evaluate modify evalCondition getCallCount getCallHeader getCallPos getStackCallSites newInsp "
   "newInspLocals getInterpThread getInterpHostThread"},
  {"IDbkTContext", "77C79CCE-4DCA-11D2-8800-00C04FB17199", "IUnknown", 6, "cpuType currAddr regs"},
  {"IDbkTContextIA32", "65F76A22-92DC-11D7-8E9E-005056C00001", "IDbkTContext", 10,
   "getRegs setRegs getXmmRegs setXmmRegs"},
  {"IDbkTContextIA64", "BE276621-628E-4596-9688-1B60C4925D37", "IDbkTContext", 10,
   "getRegs setRegs getXmmRegs setXmmRegs"},
  {"IDbkSessionClntOps", "75FDD94E-4DCA-11D2-8800-00C04FB17199", "IUnknown", 11,
   "apiComplete evalDllHandle procSpawn ntfyProcObjectDeleted ntfyHostDisconnected getSubSessionAPI "
   "eventsPending msgBox"},
  {"IDbkProcClntOps", "7771C826-4DCA-11D2-8800-00C04FB17199", "IUnknown", 11,
   "ntfyNewEventLogData ntfyProcGone ntfyThreadGone ntfyNewThread stopOnFirstAddr addrToString "
   "ntfyEvaluatorDelta ntfyModulePreLoad"},
  {"IDbkThreadClntOps", "65FACB7C-92DC-11D7-9299-005056C00001", "IUnknown", 5,
   "ntfyThread ntfy1stChanceException"},
  {"IDbkOsProcInfo", "735BC487-D907-43B3-AABC-AFDFC12EDBB0", "IDbkIterator", 5, "next"},
  {"IDbkSrcLines", "4C34D1C9-A785-4E14-8BDD-E9DCB89D1373", "IDbkIterator", 5, "next"},
  {"IDbkStackCallSites", "65FA00DE-92DC-11D7-8931-005056C00001", "IDbkIterator", 5, "next"},
  {"IDbkScopeInfo", "D7B0143E-A8B6-49C5-848D-C56E57E0A002", "IUnknown", 10,
   "getSummary getItemCount getItemIter getName getLinkUnitId getParent getSubScopes"},
  {"IDbkScopeItemIter", "398C6FAB-F182-4D43-892C-FB67A32DB00A", "IUnknown", 5, "count get"},
  {"IDbkRemote", "2CE2B8B1-DE83-4197-981E-942ADBA25F0F", "IUnknown", 4, "marshal"},
  {"IDbkBkPt70", "76A9829E-4DCA-11D2-8800-00C04FB17199", "IUnknown", 8,
   "getFlags setOpt setEnable isVerified isInvalid"},
  {"IDbkBkPt", "CEC973B7-A1C3-44E8-B941-AEB22E146E73", "IDbkBkPt70", 10, "setCondition conditionResult"},
  {"IDbkAddrBkPt", "771BF37E-4DCA-11D2-8800-00C04FB17199", "IDbkBkPt", 11, "occurInfo"},
  {"IDbkSrcBkPt", "76E2BB0E-4DCA-11D2-8800-00C04FB17199", "IDbkBkPt", 12, "nLocations getLocs"},
  {"IDbkXEvBkPt", "77388FB6-4DCA-11D2-8800-00C04FB17199", "IDbkBkPt", 13,
   "occurInfo clearException inspXObj"},
  {"IDbkHLEvBkPt", "77552BEE-4DCA-11D2-8800-00C04FB17199", "IDbkBkPt", 12, "occurInfo eventMessage"},
  {"IDbkOrbEvBkPt", "9FDDDBEC-6495-11D2-AD15-00C04FB17319", "IDbkBkPt", 11, "occurInfo"},
  {"IDbkBkPtClntOps", "76C61ED6-4DCA-11D2-8800-00C04FB17199", "IUnknown", 5, "whenOccurs onVerified"},
  {"IDbkSrcBkPtClntOps", "76FF5746-4DCA-11D2-8800-00C04FB17199", "IDbkBkPtClntOps", 7, "getFn getLn"},
  {"IDbkEvaluator", "D26230B8-8493-11D2-8835-00C04FB17199", "IUnknown", 12,
   "evalTy getLinkUnitIds isClassDerived evaluate modify evalCondition newInsp getRootScopes getScopeInfo"},
  {"IDbkInspect", "781D7176-4DCA-11D2-8800-00C04FB17199", "IUnknown", 32,
   "resultsAvailable inspkind flags memberCount propertyCount methodCount baseCount titleLine typeName "
   "address value originalString errStr setInspectRange inspectRangeStartIndex objectSourcePos "
   "getBaseInfo getMember getProperty getMeth inspRc refreshInspector verifyInspector changeInspectValue "
   "changePropertyValue setDisplayFlags subInsp delInsp bindToLocation"},
  {"IDbkLinkUnit", "092E9CC2-071B-11D3-83A5-00C04F6BC736", "IUnknown", 21,
   "linkUnitId entryPoint baseAddress moduleName pathName hasDbgInfo symFileNames setClntOps "
   "getFuncEntries getFileCnt getFileName setFileName getFileIndex getCompUnits getCompUnitEntries "
   "getCompUnitIndex findEntryPointAddr appDomainInfo"},
  {"IDbkIterator", "FE1061BC-5FAF-47E0-BEBF-9C03851D45A9", "IUnknown", 4, "skip"},
  {"IDbkFuncEntries", "B5C9C746-9CF5-462A-9AC8-6E2D451F3DD1", "IDbkIterator", 5, "next"},
  {"IDbkCompUnits", "97111E70-E688-4CE8-8A39-BAF6895BB28C", "IDbkIterator", 5, "next"},
  {"IDbkCompUnitEntries", "24CDB2AC-8F82-4BF9-A4C0-9BC1B99BC75B", "IDbkIterator", 5, "next"},
  {"IDbkEvaluatorClntOps", "76397418-4DCA-11D2-8800-00C04FB17199", "IUnknown", 5,
   "ntfyLinkUnitDelta ntfyRootScopeDelta"},
  {"IDbkLinkUnitClntOps", "76704A2E-4DCA-11D2-8800-00C04FB17199", "IUnknown", 4, "ntfyCompUnitDelta"},
  {"IDbkDisasm", "65F96B06-92DC-11D7-833E-005056C00001", "IUnknown", 26,
   "getCpuTy isValid getXferAddr getNextAddr getPrevAddr getNumArgs getLength isConditional isCallLike "
   "getPrefix getMnemonic getArguments getArgString getArgValue getMemoryOperand getDisassemblyAt toNext "
   "toPrev toTarget toAddress isConditionTrue getILOffset getIL"},
};
// clang-format on

std::vector<std::string> words(const char* text) {
    // Splits at any run of white space, so the result has no empty names.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The function-table slot a pointer to a virtual member function names (the C++ ABI that
// both g++ targets use stores 1 + the slot's byte offset).
template <class M>
unsigned vtableSlot(M member) {
    // In this ABI a member pointer is two words, the function part and an adjustment to this; the
    // first is the one of interest here.
    static_assert(sizeof(M) == 2 * sizeof(void*));
    uintptr_t raw[2];
    // Copies the bytes because the language has no conversion from a member pointer to an integer.
    std::memcpy(raw, &member, sizeof raw);
    // Table offsets are multiples of the pointer size, so the stored value leaves a remainder of
    // 1.
    EXPECT_EQ(raw[0] % sizeof(void*), 1u) << "not a virtual function";
    // With 8-byte pointers a stored 25 gives (25 - 1) / 8 = slot 3; with 4-byte pointers the same
    // slot is stored as 13.
    return unsigned((raw[0] - 1) / sizeof(void*));
}

struct RealSlot {
    const char* itf;
    const char* method;
    unsigned slot;
};
// Built on the first call, which comes from inside a test, so a failed check in vtableSlot is
// reported against that test.
const std::vector<RealSlot>& realSlots() {
    // The macros turn the interface list into table rows: the interface and end markers expand to
    // nothing, and each method becomes one row with its measured slot. A method added to the list
    // is therefore picked up with no edit here, and then fails until the table above has it too.
    static const std::vector<RealSlot> slots = {
#define DBK_INTERFACE(I, B, iid)
#define DBK_METHOD(I, name, params) {#I, #name, vtableSlot(&I::name)},
#define DBK_END(I)
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END
    };
    return slots;
}

TEST(Interfaces, TableMatchesTheContract) {
    // The loop below walks the expected rows, so without this count an interface that exists only
    // in the model would go unnoticed.
    ASSERT_EQ(dbkInterfaceCount(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const DbkInterfaceInfo* itf = dbkFindInterface(e.name);
        ASSERT_NE(itf, nullptr);
        // 36 characters of text and the terminating null.
        char iid[37];
        dbkGuidText(*itf->iid, iid);
        EXPECT_STREQ(iid, e.iid);
        EXPECT_STREQ(itf->baseName, e.base);
        EXPECT_EQ(itf->slotCount(), e.slots);
        // Takes just the interface's own methods, without the inherited ones. Comparing the lists
        // as vectors checks order as well as content.
        std::vector<std::string> own(itf->methods, itf->methods + itf->nMethods);
        EXPECT_EQ(own, words(e.methods));
        // The search by id must end at the same entry as the search by name. If two interfaces
        // shared an id, one of them would fail here.
        EXPECT_EQ(dbkFindInterface(*itf->iid), itf);
    }
}

// The previous test checks the descriptive table; this one checks what the compiler really laid
// out, by measuring each declared method.
TEST(Interfaces, DeclaredFunctionTablesHaveTheContractSlots) {
    std::map<std::string, std::map<std::string, unsigned>> real;
    for (const RealSlot& r : realSlots()) real[r.itf][r.method] = r.slot;
    std::map<std::string, unsigned> slotsOf;
    // All totals are collected before any check, because a row can precede its base:
    // IDbkOsProcInfo stands above IDbkIterator in the table.
    for (const Expected& e : expected) slotsOf[e.name] = e.slots;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        std::vector<std::string> own = words(e.methods);
        // Own methods fill the end of the table. IDbkXEvBkPt has 13 slots and 3 methods of its
        // own, so they start at 10, which must equal the total of its base IDbkBkPt.
        unsigned first = e.slots - unsigned(own.size());
        EXPECT_EQ(first, std::string(e.base) == "IUnknown" ? 3u : slotsOf[e.base]);
        // Checked before the loop, since indexing the map with an unknown method name would add an
        // entry with slot 0. Two methods of one name would also show here, as they share one map
        // entry.
        ASSERT_EQ(real[e.name].size(), own.size());
        for (unsigned i = 0; i < own.size(); ++i) EXPECT_EQ(real[e.name][own[i]], first + i) << own[i];
    }
    // Inherited slots are reachable through the derived interface where a client expects them.
    EXPECT_EQ(vtableSlot(&IDbkTContextIA32::cpuType), 3u);
    // isInvalid is declared two levels up, in IDbkBkPt70, where it is the fifth method after
    // IUnknown's three: 3 + 4 = 7.
    EXPECT_EQ(vtableSlot(&IDbkSrcBkPt::isInvalid), 7u);
    EXPECT_EQ(vtableSlot(&IDbkSrcBkPtClntOps::onVerified), 4u);
    EXPECT_EQ(vtableSlot(&IDbkSession::AddRef), 1u);
    EXPECT_EQ(vtableSlot(&IDbkSession::Release), 2u);
}

// The slots of IDbkXEvBkPt come from three levels: 3 to 7 from IDbkBkPt70, 8 and 9 from IDbkBkPt,
// and 10 to 12 its own. The lookups take the first slot of the whole range and the last one of the
// two upper levels.
TEST(Interfaces, MethodAtSlotLooksThroughBases) {
    const DbkInterfaceInfo* xev = dbkFindInterface("IDbkXEvBkPt");
    ASSERT_NE(xev, nullptr);
    EXPECT_STREQ(dbkMethodAtSlot(*xev, 3), "getFlags");
    EXPECT_STREQ(dbkMethodAtSlot(*xev, 9), "conditionResult");
    EXPECT_STREQ(dbkMethodAtSlot(*xev, 12), "inspXObj");
    // Slots 0 to 2 belong to IUnknown and have no name in the table, so they give null, as does
    // 13, the first slot past the end.
    EXPECT_EQ(dbkMethodAtSlot(*xev, 2), nullptr);
    EXPECT_EQ(dbkMethodAtSlot(*xev, 13), nullptr);
    // The result counts from the start of the whole function table, not from the interface's own
    // methods: 10 inherited slots plus index 1.
    EXPECT_EQ(xev->slotOf("clearException"), 11);
    EXPECT_EQ(xev->slotOf("getFlags"), -1);  // not its own
}

// An id without a name is printed in small letters and marked as unknown, unlike dbkGuidText,
// which writes capitals.
TEST(Interfaces, IidNamesTheKnownIdsAndPrintsOthers) {
    EXPECT_STREQ(iidName(IID_IUnknown), "IID_IUnknown");
    EXPECT_STREQ(iidName(IID_IClassFactory), "IID_IClassFactory");
    EXPECT_STREQ(iidName(IID_IDbkSession), "IID_IDbkSession");
    EXPECT_STREQ(iidName(IID_IDbkHLEvBkPt), "IID_IDbkHLEvBkPt");
    EXPECT_STREQ(iidName(IID_IDbkEvaluatorClntOps), "IID_IDbkEvaluatorClntOps");
    // Known to the object model but not among the traced names.
    EXPECT_STREQ(iidName(IID_IDbkBkPt70), "76a9829e-4dca-11d2-8800-00c04fb17199<unknown>");
    EXPECT_STREQ(iidName(IID_IDbkTContextIA32), "65f76a22-92dc-11d7-8e9e-005056c00001<unknown>");
}

TEST(Interfaces, GuidTextRoundTrips) {
    constexpr GUID g = dbkGuid("6B228DF3-1165-4A36-B1D0-65C7938E52E0");
    // These checks run at compile time, which also proves that dbkGuid can be used in constant
    // expressions.
    static_assert(g.Data1 == 0x6B228DF3 && g.Data2 == 0x1165 && g.Data3 == 0x4A36);
    // The last 8 bytes are stored in the order in which they are written, so index 7 holds the
    // final pair of digits, E0.
    static_assert(g.Data4[0] == 0xB1 && g.Data4[1] == 0xD0 && g.Data4[7] == 0xE0);
    // The 36 characters of the id, two braces and the terminating null.
    char reg[39];
    dbkGuidRegistryForm(g, reg);
    EXPECT_STREQ(reg, "{6B228DF3-1165-4A36-B1D0-65C7938E52E0}");
    char lower[37];
    // Small letters are accepted on input and come out as capitals, so a round trip preserves the
    // id but not necessarily its spelling.
    dbkGuidText(dbkGuid("0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3"), lower);
    EXPECT_STREQ(lower, "0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3");
}

}  // namespace
