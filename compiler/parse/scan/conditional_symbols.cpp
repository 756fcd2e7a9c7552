// Conditional symbols: a list headed by the scanner state, newest first, each node holding its
// name inline. An include does not restore the list, so symbols defined there stay defined.

#include "conditional_symbols.h"

#include <cstring>
#include <initializer_list>

#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "scanner_state.h"

namespace {

// Stores conditional symbols as a singly linked list of separately allocated nodes whose head
// lives in scannerState. Definition, removal and lookup walk it linearly with NameCmp, and a new
// name is added at the front only after a lookup has failed, so the list holds no duplicates.
// InitDefines rebuilds it in order: old nodes freed, target symbols, symbols implied by options,
// then the names in the define option's text.
struct CondSymbol {
    CondSymbol* next;
    char name[1];
};

// Returns a reference to the scanner's own field, so assigning to Head() changes the list itself.
CondSymbol*& Head() { return reinterpret_cast<CondSymbol*&>(scannerState.defines); }

}  // namespace

int DefinedCondSymbol(const char* name) {
    for (CondSymbol* s = Head(); s; s = s->next)
        if (NameCmp(s->name, name) == 0) return 1;
    return 0;
}

void DefineCondSymbol(const char* name) {
    if (DefinedCondSymbol(name)) return;
    std::size_t length = std::strlen(name);
    // The struct already counts one name byte, which covers the terminator: a 5-letter name copies
    // 6 bytes.
    auto* s = static_cast<CondSymbol*>(MemAlloc(sizeof(CondSymbol) + length));
    std::memcpy(s->name, name, length + 1);
    s->next = Head();
    Head() = s;
}

void UndefCondSymbol(const char* name) {
    // link addresses the pointer that leads to the node, so unlinking the first node updates the
    // head just as it would a next field.
    for (CondSymbol** link = &Head(); *link; link = &(*link)->next) {
        if (NameCmp((*link)->name, name) == 0) {
            CondSymbol* gone = *link;
            *link = gone->next;
            MemFree(gone);
            return;
        }
    }
}

void EnterDefines(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        if (!idChar[*p]) {
            ++p;
            continue;
        }
        char name[257];
        int n = 0;
        while (*p && idChar[*p]) {
            // Characters past 256 are dropped but still consumed; otherwise the tail of a long
            // name would become a symbol of its own.
            if (n < 256) name[n++] = static_cast<char>(*p);
            ++p;
        }
        name[n] = 0;
        DefineCondSymbol(name);
    }
}

void FreeDefines() {
    while (CondSymbol* s = Head()) {
        // The head moves on before the node is freed, because next is read from that node.
        Head() = s->next;
        MemFree(s);
    }
}

void DefineCPUSymbol() {
#ifdef QX_TARGET_X86
    DefineCondSymbol("CPU386");
    DefineCondSymbol("CPUX86");
    DefineCondSymbol("CPU32BITS");
#else
    DefineCondSymbol("CPUX64");
    DefineCondSymbol("CPU64BITS");
#endif
}

void InitDefines() {
    FreeDefines();
    for (const char* name : {"XQC", "WEAKINTFREF", "WEAKREF", "NATIVECODE"}) DefineCondSymbol(name);
    DefineCPUSymbol();
#ifdef QX_TARGET_X86
    for (const char* name : {"WIN32", "MSWINDOWS", "UNDERSCOREIMPORTNAME", "ASSEMBLER", "VER320"})
        DefineCondSymbol(name);
#else
    for (const char* name : {"WIN64", "MSWINDOWS", "ASSEMBLER", "VER320"}) DefineCondSymbol(name);
#endif
    if (compOptions.appType == 0) DefineCondSymbol("CONSOLE");
    if (compOptions.featureFlags & kFeatureKvn) DefineCondSymbol("KVN");
    if (compOptions.codeFlags & 0x02) DefineCondSymbol("PIC");
    if (!(compOptions.featureFlags & kFeatureAnsiMode)) DefineCondSymbol("UNICODE");
    DefineCondSymbol("CONDITIONALEXPRESSIONS");
    // Runs last; a name that is already predefined adds nothing.
    EnterDefines(compOptions.defines);
}
