// The propagation's messages: a variable read before any assignment (the function result by the
// routine's full name), an assignment whose value nothing reads, each at the line it concerns.

#include <cstring>

#include "diagnostics.h"
#include "display_names.h"
#include "live_rules.h"
#include "live_variables.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "temp_pass_state.h"
#include "type_records.h"
#include "variable_table.h"

using namespace tempcalc;

namespace {

constexpr int kLiveWarnNoRetval = 35;           // W1035
constexpr int kLiveWarnUseBeforeDef = 36;       // W1036
constexpr std::int32_t kLiveHintNotUsed = 637;  // H2077

}  // namespace

namespace {
bool outputsHeld = false;
}  // namespace

LiveOutputsHeld::LiveOutputsHeld() : outer_(outputsHeld) { outputsHeld = true; }
LiveOutputsHeld::~LiveOutputsHeld() { outputsHeld = outer_; }
bool LiveOutputsAreHeld() { return outputsHeld; }

LiveMessageLine::LiveMessageLine(std::int32_t line) { msgLineNum = line; }
LiveMessageLine::~LiveMessageLine() { msgLineNum = 0; }

void WarnLiveOnEntry(Node* body, Symbol* v) {
    if (!v || LiveUntracked(v) || LiveOutputsAreHeld()) return;
    TypeRecord* t = CodeGenInstantiatedType(v->type);
    std::uint8_t form = t ? t->form : std::uint8_t{kFormUntyped};
    switch (form) {
        // Values the code generator clears or that are filled in place: no warning.
        case kFormSet:
        case kFormShortString:
        case kFormArray:
        case kFormRecord:
        case kFormObject:
        case kFormFile:
        case kFormText: return;
        case kFormHelper: InternalError("T", kTLiveEntryForm);
        default:
            if (form > kFormInstantiated) InternalError("T", kTLiveEntryForm);
            WarnUseBeforeDef(body, v);
    }
}

void WarnUseBeforeDef(Node* body, Symbol* v) {
    if (static_cast<unsigned char>(v->name[0]) < 32 || std::strcmp(v->name, ".") == 0) return;
    LiveMessageLine place(FindFirstUse(body, SymVarBit(v)));
    if (scope && v == scope->resultVar && routine) {
        char storage[256];
        StrBuf name;
        StrBufInitTemp(&name, &HeapAllocator, storage, static_cast<std::int32_t>(sizeof storage));
        AppendFullSymName(&name, routine);
        Warn(kLiveWarnNoRetval, name.data);
        StrBufFree(&name);
        return;
    }
    Warn(kLiveWarnUseBeforeDef, v->name);
}

void WarnNotUsed(std::int32_t line, Symbol* v) {
    LiveMessageLine place(line);
    Hint(kLiveHintNotUsed, SymName(v));
}
