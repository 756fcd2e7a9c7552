// The debugger's inspector windows: a record per window, bound once to an expression (or to the
// local variables of a call-stack frame), evaluated in that frame, classified and printed into its
// own text buffers. Handles come from the host, so every entry first finds the record among the
// open inspectors before it reads anything of it.
#pragma once

#include <cstdint>

#include "evaluator_client.h"
#include "expression_values.h"

struct CallFrame;
struct FormatSpec;
struct HZDesc;
struct OutBuf;
struct Symbol;
struct UnitRecord;

// InspectKind_t, InspectFlagsBits_t, InspectDisplayFlagsBits_t and InspectItemFlagsBits_t are the
// kernel interface's own (DbkTypes.h, through evaluator_client.h).

// Error codes of an inspector (one byte); InspectorErrorText gives their texts.
enum : std::uint8_t {
    kInspNone = 0,
    kInspPrecondition = 1,
    kInspExpression = 2,
    kInspOutOfScope = 3,
    kInspInaccessible = 4,
    kInspNotLinked = 5,
    kInspTooComplex = 6,
    kInspEliminated = 7,
};
// The message-table text of an error code; "(unknown error)" beyond 7.
const char* InspectorErrorText(std::uint8_t code);

// The count answer of an inspector that cannot count.
constexpr int kInspectorNoCount = -151;

// A value's error (0 none, 1 inaccessible, 2 not linked, 3 too complex, 4 eliminated) as an
// inspector error, and back.
std::uint8_t InspectorErrorOfValue(std::int32_t valueError);
std::int32_t ValueErrorOfInspector(std::uint8_t inspectorError);

constexpr std::uint32_t kInspectorMagic = 0x15151515;
constexpr std::uint32_t kInspectorRemoved = 0xEAEAEAEA;
constexpr std::int32_t kInspectorBufferSize = 4096;
constexpr std::int32_t kInspectorTextMax = kInspectorBufferSize - 1;

// The text buffers of an inspector.
enum : std::int32_t {
    kBufWork = 0,
    kBufItemName = 1,
    kBufItemType = 2,
    kBufItemValue = 3,
    kBufItemAddress = 4,
    kBufTypeName = 5,
    kBufValue = 6,
    kBufAddress = 7,
    kInspectorBufferCount = 8,
};

// The call-stack frame an inspector is bound to: what identifies the activation again after the
// call stack has been rebuilt. All zero when no particular frame is meant.
struct InspectorFrame {
    UnitRecord* unit;
    Symbol* routine;
    std::uint64_t frameRegister;  // rbp of the activation
    std::uint64_t stackPointer;
    std::uint64_t frameBase;  // where the activation's return address lies
};
static_assert(sizeof(InspectorFrame) == 40 || sizeof(void*) == 4);

// evalFlags bits.
enum : std::uint8_t {
    kInspAssignable = 0x1,       // the expression can be assigned to
    kInspModifiableStore = 0x2,  // the value lies in modifiable storage
};

struct InspectorBlock {
    InspectorBlock* next;  // the list of open inspectors
    std::uint32_t kind;    // InspectKind_t, computed once and then kept
    std::uint32_t flags;   // InspectFlagsBits_t
    CodePos pos;           // where the expression is evaluated
    std::uint8_t error;
    std::uint32_t options;  // InspectDisplayFlagsBits_t
    std::uint32_t magic;    // kInspectorMagic while open, kInspectorRemoved once destroyed
    InspectorFrame frame;
    std::uint8_t evalFlags;
    char* text;  // heap copy of the bound expression; null for a local-variables inspector
    // Where parsing failed; a local-variables inspector keeps its frame number here (1 innermost)
    // and finds its unit and routine in frame.
    std::int64_t errorPos;
    ExprValue value;
    // The zones the parse of the value made (types and symbols the value refers to): the
    // inspector's own, so that other parses leave them, and released with the value.
    HZDesc* valueZones[2];
    char buffers[kInspectorBufferCount][kInspectorBufferSize];
};

extern InspectorBlock* openInspectors;  // newest first
extern std::uint8_t lastInspectorError;

// ---- validity ------------------------------------------------------------------------------

// The record of an open inspector, or null: the handle must be in openInspectors before its magic
// is read (a destroyed record is freed memory).
InspectorBlock* ValidInspector(void* handle);
// The same for a bound inspector (IF_BOUND).
InspectorBlock* BoundInspector(void* handle);
bool IsLocalsInspector(const InspectorBlock* insp);
// Sets the inspector's error and the library's last one.
void InspectorSetError(InspectorBlock* insp, std::uint8_t code);
// Error and IF_BLANK together, as a contained fault leaves an inspector.
void InspectorSetBlank(InspectorBlock* insp, std::uint8_t code);

// Drops the inspector's value and the zones it refers to, leaving the inspector blank until it is
// evaluated again.
void InspectorForgetValue(InspectorBlock* insp);
// When the evaluation state closes the evaluator's memory goes: every open expression inspector
// forgets its value (a local-variables inspector keeps none).
void InspectorsForgetValues();
// Releases the zones of the inspector's value; the value must no longer be read.
void InspectorReleaseValueZones(InspectorBlock* insp);

// Binds an unbound inspector to a heap copy of text (at most 4095 bytes) at pos, with no
// particular frame; out of memory is a fatal error.
void InspectorBind(InspectorBlock* insp, const char* text, CodePos pos);

// ---- the debuggee stack, frames and evaluation ---------------------------------------------

// Forgets a value of the inspector that lies in debuggee stack reserved since the mark, releases
// all reserved space and takes a new mark.
void InspectorClearStack(InspectorBlock* insp);
// Records call-stack frame n (1 innermost); n at most 0, or no such frame, clears the record.
void InspectorSetFrame(InspectorBlock* insp, std::int32_t n);
// The entry of the current call stack that is the recorded frame, or null when the debuggee has
// left it.
CallFrame* InspectorFindFrame(const InspectorBlock* insp);
// The local-variables inspector's frame number.
inline std::int32_t InspectorFrameNumber(const InspectorBlock* insp) {
    return static_cast<std::int32_t>(insp->errorPos);
}

// Parses and evaluates text in the inspector's frame (found again first when one is recorded)
// with the given call permission (IDF_CALL): the result is an inspector error (0, 1 fault, 2 no
// usable tree, 3 frame gone, or the value's error mapped); value->error receives the value error.
// evalFlags and errorPos may be null. processState.exprTree and propertyNode describe the parse.
// ownZones (two entries, null when unused) receives the zones made for the parse when no compile
// provides them; the caller keeps them as long as the value and disposes them.
std::uint8_t InspectorEvalText(InspectorBlock* insp, const char* text, ExprValue* value, std::uint8_t* evalFlags,
                               std::int64_t* errorPos, std::uint32_t permission, HZDesc** ownZones = nullptr);
// Evaluates the bound expression into the inspector's value and flags; the result is also the
// inspector's error.
std::uint8_t InspectorEval(InspectorBlock* insp, std::uint32_t permission);

// ---- texts ---------------------------------------------------------------------------------

// The format of the inspector's value texts under its display options.
void InspectorFormat(const InspectorBlock* insp, FormatSpec* format);
// Opens buffer n of the inspector for writing (empty, cut to 4095 bytes).
void InspectorOpenBuffer(InspectorBlock* insp, std::int32_t n, OutBuf* out);
// Type, value and address texts of the inspector's own value into buffers 5, 6 and 7.
void InspectorPrintTexts(InspectorBlock* insp);
// Whether values of the type show the pointer they hold after their address.
bool ShowsPointerValue(const TypeRecord* type);
// The 8 bytes of a pointer-like value (4 in the x86 build); false when a debuggee read failed.
bool FetchPointerValue(const ExprValue* value, std::uint64_t* pointer);
// Appends " : " and the pointer to out, unless the inspector is blank, local, in error, or the
// value is in error or shows no pointer; a failed fetch sets value->error to 1.
void AppendPointerValue(InspectorBlock* insp, ExprValue* value, OutBuf* out);
// Rewrites buffer 7 (address and pointer value) for an expression inspector whose value shows one.
void InspectorUpdateAddressText(InspectorBlock* insp);
// After a refresh or sub-inspection: fetches the pointer (a failure: error 1 and IF_BLANK), then
// updates the address text.
void InspectorUpdatePointerValue(InspectorBlock* insp);

// Prints one item into buffers 1 to 4 (members, methods, properties, pointer targets); the
// inspector items define it. A scalar inspector prints its own value through it.
void InspectorPrintValue(InspectorBlock* insp, std::int32_t itemClass, ExprValue* item, char** name, char** type,
                         char** value, std::uint32_t* flags, Symbol* property);

// ---- local variables -----------------------------------------------------------------------

// Whether a symbol of a routine's local list is shown as a local variable.
bool IsInspectorLocal(const Symbol* sym);
// The local variables of the inspector's routine, and the n-th of them (0 first) or null.
std::int32_t InspectorLocalCount(const InspectorBlock* insp);
Symbol* InspectorNthLocal(const InspectorBlock* insp, std::int32_t n);

// ---- engine entries ------------------------------------------------------------------------

void* InspectorCreate();
int InspectorDestroy(void* insp);
int InspectorDelete(void* insp);
int InspectorInspect(void* insp, char* expr, CodePos pos);
int InspectorInspectLocals(void* insp, CodePos pos, int frame);
int InspectorRefresh(void* insp);
int InspectorVerify(void* insp);
unsigned InspectorGetKind(void* insp);
unsigned InspectorGetFlags(void* insp);
const char* InspectorGetTitleLine(void* insp);
const char* InspectorGetOriginalString(void* insp);
const char* InspectorGetTypeName(void* insp);
const char* InspectorGetValue(void* insp);
const char* InspectorGetAddress(void* insp);
CodePos InspectorGetSourcePos(void* insp);
int InspectorSetRange(void* insp, int start, int count);
int InspectorGetRangeIndex(void* insp);
unsigned InspectorSetDisplayOptions(void* insp, unsigned options);
const char* InspectorGetErrorString();
