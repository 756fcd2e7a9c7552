// Remote method codes derived from the interface table, checked against the published codes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "DbkMethodCodes.h"

namespace {

// One expected row: the interface and the codes it owns. Both ends are inclusive, so an interface
// with a single code has first equal to last, as IDbkIterator has with 101 and 101.
struct Group {
    const char* itf;
    unsigned first, last;
};
// The ranges adjoin without a gap, from 1 up to 288. A method added to one interface therefore
// moves the ranges of the rows that follow it. The order of the rows themselves does not matter to
// the test, since a row carries its own numbers.
const Group groups[] = {
    {"IDbkAddrBkPt", 1, 8},
    {"IDbkBkPt", 9, 15},
    {"IDbkBkPt70", 16, 20},
    {"IDbkBkPtClntOps", 21, 22},
    {"IDbkHLEvBkPt", 23, 31},
    {"IDbkCompUnitEntries", 32, 33},
    {"IDbkCompUnits", 34, 35},
    {"IDbkDisasm", 36, 58},
    {"IDbkEvaluator", 59, 67},
    {"IDbkEvaluatorClntOps", 68, 69},
    {"IDbkFuncEntries", 70, 71},
    {"IDbkInspect", 72, 100},
    {"IDbkIterator", 101, 101},
    {"IDbkLinkUnit", 102, 119},
    {"IDbkLinkUnitClntOps", 120, 120},
    {"IDbkOrbEvBkPt", 121, 128},
    {"IDbkOsProcInfo", 129, 130},
    {"IDbkProc", 131, 171},
    {"IDbkProcClntOps", 172, 179},
    {"IDbkRemote", 180, 180},
    {"IDbkScopeInfo", 181, 187},
    {"IDbkScopeItemIter", 188, 189},
    {"IDbkSession", 190, 205},
    {"IDbkSessionClntOps", 206, 213},
    {"IDbkSrcBkPt", 214, 222},
    {"IDbkSrcBkPtClntOps", 223, 226},
    {"IDbkSrcLines", 227, 228},
    {"IDbkStackCallSites", 229, 230},
    {"IDbkTContext", 231, 233},
    {"IDbkTContextIA32", 234, 240},
    {"IDbkTContextIA64", 241, 247},
    {"IDbkThread", 248, 276},
    {"IDbkThreadClntOps", 277, 278},
    {"IDbkXEvBkPt", 279, 288},
};

// Published codes: "interface code method code method ...".
const char* const published[] = {
    "IDbkAddrBkPt 1 occurInfo",
    "IDbkHLEvBkPt 23 eventMessage 24 occurInfo",
    "IDbkOrbEvBkPt 121 occurInfo",
    "IDbkSrcBkPt 214 getLocs 215 nLocations",
    "IDbkXEvBkPt 279 clearException 280 inspXObj 281 occurInfo",
    "IDbkCompUnitEntries 32 next 33 skip",
    "IDbkCompUnits 34 next 35 skip",
    "IDbkFuncEntries 70 next 71 skip",
    "IDbkIterator 101 skip",
    "IDbkEvaluator 59 evalCondition 60 evalTy 61 evaluate 62 getLinkUnitIds 63 getRootScopes "
    "64 getScopeInfo 65 isClassDerived 66 modify 67 newInsp",
    "IDbkLinkUnit 102 appDomainInfo 103 baseAddress 104 entryPoint 105 findEntryPointAddr "
    "106 getCompUnitEntries 107 getCompUnitIndex 108 getCompUnits 109 getFileCnt 110 getFileIndex "
    "111 getFileName 112 getFuncEntries 113 hasDbgInfo 114 linkUnitId 115 moduleName 116 pathName "
    "117 setClntOps 118 setFileName 119 symFileNames",
    "IDbkBkPtClntOps 21 onVerified 22 whenOccurs",
    "IDbkEvaluatorClntOps 68 ntfyLinkUnitDelta 69 ntfyRootScopeDelta",
    "IDbkLinkUnitClntOps 120 ntfyCompUnitDelta",
    "IDbkSrcBkPtClntOps 223 getFn 224 getLn 225 whenOccurs 226 onVerified",
    "IDbkInspect 72 address 73 baseCount 74 bindToLocation 75 changeInspectValue 76 changePropertyValue "
    "77 delInsp 78 errStr 79 flags 80 getBaseInfo 81 getMember 82 getMeth 83 getProperty 84 inspRc "
    "85 inspectRangeStartIndex 86 inspkind 87 memberCount 88 methodCount 89 objectSourcePos "
    "90 originalString 91 propertyCount 92 refreshInspector 93 resultsAvailable 94 setDisplayFlags "
    "95 setInspectRange 96 subInsp 97 titleLine 98 typeName 99 value 100 verifyInspector",
    "IDbkDisasm 36 getArgString 37 getArgValue 38 getArguments 39 getCpuTy 40 getDisassemblyAt 41 getIL "
    "42 getILOffset 43 getLength 44 getMemoryOperand 45 getMnemonic 46 getNextAddr 47 getNumArgs "
    "48 getPrefix 49 getPrevAddr 50 getXferAddr 51 isCallLike 52 isConditionTrue 53 isConditional "
    "54 isValid 55 toAddress 56 toNext 57 toPrev 58 toTarget",
    "IDbkOsProcInfo 129 next 130 skip",
    "IDbkProc 131 addrOfEnclosingProcedure 132 clearPendingLogEvents 133 convertAddr 134 dbkHostId "
    "135 dbkProcId 136 delAllBkPts 137 delBkPt 138 detach 139 disasmAt 140 findLineCodes "
    "141 findSourceLine 142 getDisasm 143 getEvaluator 144 getEvaluatorIds 145 getLinkName "
    "146 getLinkUnit 147 getMem 148 getNearestSymName 149 getNextEvent 150 getOpt 151 getSrcLines "
    "152 getThread 153 getThreadIds 154 isEvaluatorBusy 155 newAddrBkPt 156 newSrcBkPt 157 procOsInfo "
    "158 procState 159 procType 160 reStart 161 reloadLinkUnit 162 run 163 runToFirstSource "
    "164 setHLEvBkPt 165 setClntOps 166 setMem 167 setOpt 168 setOrbEvBkPt 169 setXEvBkPt 170 stop "
    "171 terminate",
    "IDbkProcClntOps 172 addrToString 173 ntfyEvaluatorDelta 174 ntfyModulePreLoad 175 ntfyNewEventLogData "
    "176 ntfyNewThread 177 ntfyProcGone 178 ntfyThreadGone 179 stopOnFirstAddr",
    "IDbkRemote 180 marshal",
    "IDbkScopeInfo 181 getItemCount 182 getItemIter 183 getLinkUnitId 184 getName 185 getParent "
    "186 getSubScopes 187 getSummary",
    "IDbkScopeItemIter 188 count 189 get",
    "IDbkSession 190 attachProcess 191 connectToHost 192 createProcess 193 destroyProcess 194 destruct "
    "195 evaluate 196 getConnectionInfo 197 getLastErrInfo 198 getOpt 199 getOsProcs 200 getProc "
    "201 getProcIds 202 processEvents 203 setOpt 204 start 205 waitForNextCallback",
    "IDbkSessionClntOps 206 apiComplete 207 evalDllHandle 208 eventsPending 209 getSubSessionAPI "
    "210 msgBox 211 ntfyHostDisconnected 212 ntfyProcObjectDeleted 213 procSpawn",
    "IDbkSrcLines 227 next 228 skip",
    "IDbkStackCallSites 229 next 230 skip",
    "IDbkTContext 231 cpuType 232 currAddr 233 regs",
    "IDbkTContextIA32 234 getRegs 235 getXmmRegs 236 setRegs 237 setXmmRegs 238 cpuType 239 currAddr "
    "240 regs",
    "IDbkTContextIA64 241 getRegs 242 getXmmRegs 243 setRegs 244 setXmmRegs 245 cpuType 246 currAddr "
    "247 regs",
    "IDbkThread 248 dbkThreadId 249 evalCondition 250 evaluate 251 faultString 252 getCallCount "
    "253 getCallHeader 254 getCallPos 255 getContext 256 getDisasm 257 getEvaluator "
    "258 getInterpHostThread 259 getInterpThread 260 getStackCallSites 261 instrStep 262 instrStepOver "
    "263 modify 264 newInsp 265 newInspLocals 266 ourProc 267 returnFromFunction 268 run "
    "269 setEvaluator 270 stmtStep 271 stmtStepOver 272 stop 273 threadOsInfo 274 threadState "
    "275 threadType 276 whyStoppedMask",
    "IDbkThreadClntOps 277 ntfy1stChanceException 278 ntfyThread",
};

// Walks the ranges above over the raw code array, then probes the lookup function at both ends of
// the numbering. The interface name is put in the trace, so a failure tells which group is off.
TEST(MethodCodes, EveryGroupHasItsRange) {
    const DbkMethodCode* codes = dbkMethodCodes();
    for (const Group& g : groups) {
        SCOPED_TRACE(g.itf);
        for (unsigned c = g.first; c <= g.last; ++c) {
            // Codes start at 1 and the array at 0, so code c sits at index c - 1: the 101 of
            // IDbkIterator is read from codes[100]. The stored code has to agree with that
            // position.
            EXPECT_EQ(codes[c - 1].code, c);
            EXPECT_STREQ(codes[c - 1].interfaceName, g.itf) << c;
        }
    }
    // Zero and the first number past the end must both give null instead of a neighbouring table
    // entry.
    EXPECT_EQ(dbkMethodByCode(0), nullptr);
    EXPECT_EQ(dbkMethodByCode(289), nullptr);
    // A fatal check, because the next line dereferences the result.
    ASSERT_NE(dbkMethodByCode(288), nullptr);
    EXPECT_STREQ(dbkMethodByCode(288)->method, "isInvalid");  // last inherited of IDbkXEvBkPt
}

// Reads the published lines and checks them in both directions, name to code and code to name. The
// lines are not complete: IDbkAddrBkPt lists its code 1 but not 2 to 8, and IDbkBkPt has no line.
// The inherited codes left out here are sampled in the next test.
TEST(MethodCodes, PublishedCodesAreDerived) {
    for (const char* line : published) {
        // The stream splits at white space. Rows written as several adjoining literals depend on
        // the blank at the end of a piece; without it a method name would run into the code that
        // follows.
        std::istringstream in(line);
        std::string itf;
        in >> itf;
        unsigned code;
        std::string method;
        // Reads code and name in pairs until no further number can be read, which is normally the
        // end of the line. A row must keep that strict alternation, because a word standing where
        // a code is expected would end the loop early.
        while (in >> code >> method) {
            EXPECT_EQ(dbkMethodCode(itf.c_str(), method.c_str()), code) << itf << "::" << method;
            const DbkMethodCode* c = dbkMethodByCode(code);
            // A code without an entry ends the whole test here, before the pointer is used.
            ASSERT_NE(c, nullptr);
            // The right side is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(c->method, method);
        }
    }
}

// The same method has a different code for each interface it is called through: setCondition is 2
// through IDbkAddrBkPt, 10 through IDbkBkPt and 282 through IDbkXEvBkPt. The numbers below pin
// down the order inside a group, which decides these codes.
TEST(MethodCodes, InheritedMethodsUseTheCallingInterfacesGroup) {
    // IDbkAddrBkPt: own method, then IDbkBkPt's in slot order, then IDbkBkPt70's.
    EXPECT_EQ(dbkMethodCode("IDbkAddrBkPt", "setCondition"), 2u);
    // Through the derived interface conditionResult follows setCondition, while in IDbkBkPt's own
    // group it comes first (9 before 10). Inherited methods keep slot order and own methods are
    // sorted by name, so one order cannot be used for both.
    EXPECT_EQ(dbkMethodCode("IDbkAddrBkPt", "conditionResult"), 3u);
    // One own method plus the two of IDbkBkPt take the codes 1 to 3, so the methods of IDbkBkPt70
    // begin at 4. Its five methods end at 8, the last code of the group.
    EXPECT_EQ(dbkMethodCode("IDbkAddrBkPt", "getFlags"), 4u);
    EXPECT_EQ(dbkMethodCode("IDbkAddrBkPt", "isInvalid"), 8u);
    EXPECT_EQ(dbkMethodCode("IDbkBkPt", "conditionResult"), 9u);  // own: ASCII order
    EXPECT_EQ(dbkMethodCode("IDbkBkPt", "setCondition"), 10u);
    EXPECT_EQ(dbkMethodCode("IDbkBkPt70", "getFlags"), 16u);
    // Second by name in its own group, yet last when it is inherited (code 8 above).
    EXPECT_EQ(dbkMethodCode("IDbkBkPt70", "isInvalid"), 17u);
    EXPECT_EQ(dbkMethodCode("IDbkBkPt70", "setOpt"), 20u);
    // Own methods take 214 and 215, those of IDbkBkPt 216 and 217, which leaves 218 for the first
    // one of IDbkBkPt70.
    EXPECT_EQ(dbkMethodCode("IDbkSrcBkPt", "getFlags"), 218u);
    // Three own methods come first here (279 to 281), so the inherited ones start at 282.
    EXPECT_EQ(dbkMethodCode("IDbkXEvBkPt", "setCondition"), 282u);
    // The slot of the method in the calling interface is the base's slot.
    EXPECT_EQ(dbkMethodByCode(218)->slot, 3u);
    // Slot and place in the group are separate numbers: 225 is the third code of its group and 218
    // the fifth of its own, yet both have slot 3.
    EXPECT_EQ(dbkMethodByCode(225)->slot, 3u);
    // Zero is the answer for "no code". It cannot clash with a real one, since the numbering
    // starts at 1.
    EXPECT_EQ(dbkMethodCode("IDbkSession", "QueryInterface"), 0u);
    // The method name exists in other interfaces, but the interface has to match as well.
    EXPECT_EQ(dbkMethodCode("IDbkNothing", "skip"), 0u);
}

// Checks that no pair of interface and method has two codes. The interface is part of the key
// because bare method names recur: skip, for one, belongs to several interfaces.
TEST(MethodCodes, EveryCodeIsOneMethodOfOneInterface) {
    std::set<std::string> seen;
    // The bound is the library's own count and is inclusive, as codes are counted from 1. A gap in
    // the numbering shows up as a null entry.
    for (unsigned c = 1; c <= DBK_METHOD_CODE_COUNT; ++c) {
        const DbkMethodCode* m = dbkMethodByCode(c);
        ASSERT_NE(m, nullptr);
        // The second member of insert's result is false when the pair was already there, and the
        // code is then printed.
        EXPECT_TRUE(seen.insert(std::string(m->interfaceName) + "::" + m->method).second) << c;
    }
}

}  // namespace
