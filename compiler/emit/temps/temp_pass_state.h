#pragma once
// What the temporaries pass shares between its driver and its node handlers: the dispatch table by
// node kind, the running sets and counters of one routine's preparation, the concrete type that
// code is generated for, and the internal-error numbers (tag "T").

#include <array>
#include <cstdint>

#include "need_words.h"

struct Node;
struct Scope;
struct Symbol;
struct TypeRecord;

using TempProc = NeedWord (*)(Node* node);
constexpr int kTempProcCount = 226;
extern std::array<TempProc, kTempProcCount> tempProc;

// Routine-scope flags the pass reads and sets.
enum : std::uint8_t {
    kScopeReadsReturnAddress = 0x01,
    kScopeFinalisationFrame = 0x08,
    kScopeFinalisesOthers = 0x10,
    kScopeNoRegisterVars = 0x20,
};

// Calling conventions the pass tells apart.
enum : std::uint8_t { kCallConvRegister = 0, kCallConvSafecall = 4 };

// Symbol flags the pass reads and sets.
enum : std::uint8_t {
    kSymTempDefined = 0x01,
    kSymMayBeAssigned = 0x02,
    kSymRegCandidate = 0x08,
    kSymAddressable = 0x20,
    kSymManagedRef = 0x80,  // var parameters and results: in the managed set; methods: dynamic
};

// Node extra flags the pass reads and sets.
enum : std::uint8_t {
    kExtraUnsafe = 0x01,
    kExtraWeak = 0x02,
    kExtraVolatile = 0x04,
    kExtraInPlace = 0x08,
    kExtraInSequence = 0x10,
    kExtraOutArgument = 0x80,
};

namespace tempcalc {
// The running sets of the statement being walked.
extern std::uint32_t useSet;
extern std::uint32_t dDefSet;
extern std::uint32_t pDefSet;
extern void* curLoop;
extern std::int32_t tryExceptLevel;
extern std::uint32_t liveOnExit;
extern std::uint32_t liveChange;
extern std::uint32_t liveChangePrev;
extern std::uint32_t liveExcept;
extern std::uint32_t liveIgnore;
extern std::uint32_t propagateLiveVarsPreparedPath;
extern std::uint32_t oldLive;
extern NeedWord oldTemps;
// The routine being prepared, its scope and declaration level.
extern Symbol* routine;
extern Scope* scope;
extern std::int8_t level;
}  // namespace tempcalc

// The concrete type of a type for code generation: a generic instance of another unit made (or
// found) in this one, an instantiated type resolved.
TypeRecord* CodeGenInstantiatedType(TypeRecord* type);

// The handler of the node's kind; 0 for none.
NeedWord TempWalk(Node* node);
// Stores the word as the node's need and returns it.
NeedWord TempStore(Node* node, NeedWord need);
// The goto handler, which entry 208 must hold.
NeedWord TempGoto(Node* node);

enum : int {
    kTAssignSize = 1821,
    kTAssignForm = 1920,
    kTCallPointerSize = 1737,
    kTShiftNarrow = 2709,
    kTAssignOp64Typed = 2588,
    kTAssignOpTyped = 3194,
    kTDispatchGoto = 5920,
    kTSortPlace = 5980,
    kTTryLevel = 6197,
    kTLiveExcept = 6239,
};
