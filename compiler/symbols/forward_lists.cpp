// Forward, deferred-generation and pending-generation lists and the forward-routine creators.

#include "forward_lists.h"

#include <cstring>

#include "attributes.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_table.h"
#include "diagnostics.h"

namespace {

// Queues work that must wait: forward declarations per scope, deferred generation records and
// pending callbacks. The three lists share one form, singly linked in utmpZone with a pointer to
// the last next field, so that an append is quick and keeps the order of entry. The creators at
// the end join a type name and a method name into a routine symbol and tie method and routine
// together; CreateForwMethodSym also queues that routine in the current scope.
constexpr int kFormRoutine = 10;
constexpr std::uint32_t kRoutineOverload = 0x800;

void AppendForw(Scope* scope, Symbol* sym, std::int32_t line) {
    auto* e = static_cast<FwdEntry*>(HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(FwdEntry))));
    e->symbol = sym;
    e->line = line;
    // A scope that has had no entry yet has a null tail; it must point at the list head before the
    // store through it.
    if (!scope->fwdTail) scope->fwdTail = &scope->fwdList;
    *scope->fwdTail = e;
    scope->fwdTail = &e->next;
}

int Flush(int codeInsight) {
    // Callbacks may append while the list runs; they are run in the same flush.
    PendingGenRecord* r = symtabState.pendingGenSyms;
    if (!r) return 0;
    // r->next is read after the callback returns, so a record appended by the last callback is
    // still reached. For the same reason head and tail are reset only after the loop.
    for (; r; r = r->next) r->callback(r->userData, codeInsight);
    symtabState.pendingGenSyms = nullptr;
    symtabState.pendingGenTail = &symtabState.pendingGenSyms;
    return 1;
}

}  // namespace

void EnterForw(Symbol* sym, std::int32_t line) { AppendForw(symtabState.curScope, sym, line); }
void EnterForwardSymToUnitScope(Symbol* sym, std::int32_t line) { AppendForw(symtabState.unitScope, sym, line); }

GenFwdPayload* EnterGenFwdSym(std::int32_t kind, GenFwdProc generator, Symbol* sym1, Symbol* sym2, TypeRecord* type,
                              Symbol* sym3, std::int32_t line) {
    auto* r = static_cast<GenFwdRecord*>(HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(GenFwdRecord))));
    r->payload.kind = kind;
    r->payload.generator = generator;
    r->payload.sym1 = sym1;
    r->payload.sym2 = sym2;
    r->payload.line = line;
    r->payload.type = type;
    r->payload.sym3 = sym3;
    if (!symtabState.genFwdTail) symtabState.genFwdTail = &symtabState.genFwdSyms;
    *symtabState.genFwdTail = r;
    symtabState.genFwdTail = &r->next;
    // The caller may still fill in the payload, such as flags, which is not set here and starts as
    // 0.
    return &r->payload;
}

// Unlinks the first record with this sym2, or returns null. Nothing is freed, so the returned
// payload stays readable.
GenFwdPayload* RemoveGenFwdSym(Symbol* sym2) {
    for (GenFwdRecord** p = &symtabState.genFwdSyms; *p; p = &(*p)->next) {
        GenFwdRecord* r = *p;
        if (r->payload.sym2 != sym2) continue;
        *p = r->next;
        // When the last record goes, the tail must step back: with A and B listed, removing B
        // makes it &A->next. Otherwise the next append would hang on the removed record and be
        // lost.
        if (symtabState.genFwdTail == &r->next) symtabState.genFwdTail = p;
        return &r->payload;
    }
    return nullptr;
}

void EnterPendingGenSym(PendingGenProc callback, void* userData) {
    auto* r =
        static_cast<PendingGenRecord*>(HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(PendingGenRecord))));
    r->callback = callback;
    r->userData = userData;
    if (!symtabState.pendingGenTail) symtabState.pendingGenTail = &symtabState.pendingGenSyms;
    *symtabState.pendingGenTail = r;
    symtabState.pendingGenTail = &r->next;
}

int FlushPendingGenSym() { return Flush(0); }
int FlushPendingGenSymForTamblor() { return Flush(1); }

Symbol* CreateForwardProcSymFromMethod(Symbol* method, Symbol* typeSym) {
    std::size_t typeLen = std::strlen(typeSym->name);
    std::size_t methodLen = std::strlen(method->name);
    std::size_t len = typeLen + 1 + methodLen;
    std::int32_t mark = HZSize(heapZone);
    char small[256];
    // TFoo and Bar give TFoo.Bar, length 8. A length of 255 still fits the buffer with its
    // terminator; longer names borrow from the heap zone, which is cut back to mark once ProcEnter
    // has read them.
    char* name = len < sizeof small ? small : static_cast<char*>(HeapZAlloc(static_cast<std::int32_t>(len + 1)));
    std::memcpy(name, typeSym->name, typeLen);
    name[typeLen] = '.';
    std::memcpy(name + typeLen + 1, method->name, methodLen + 1);

    int form = symtabServices.typeForm ? symtabServices.typeForm(method->type) : -1;
    if (form != kFormRoutine) InternalError("SY", kSyNotRoutineType);
    std::uint32_t rf = symtabServices.routineFlags ? symtabServices.routineFlags(method->type) : 0;
    Symbol* proc = ProcEnter(HashName(name), name, (rf & kRoutineOverload) ? 1 : 0);
    if (name != small) HZShrink(heapZone, mark);

    // The method's value now leads to its routine, while the routine's own value marks it as not
    // implemented.
    method->value = reinterpret_cast<std::uintptr_t>(proc);
    proc->kind = kSymForwardProc;
    proc->value = static_cast<std::uint64_t>(kFwdMethodValue);
    proc->type = method->type;
    SetContainerType(proc, typeSym->type);
    return proc;
}

Symbol* CreateForwardProcSymInUnitScope(Symbol* method, Symbol* typeSym) {
    std::int8_t saved = decLevel;
    // The routine is entered at declaration level 0 however deeply the caller is nested; the level
    // is put back afterwards.
    decLevel = 0;
    Symbol* proc = CreateForwardProcSymFromMethod(method, typeSym);
    decLevel = saved;
    return proc;
}

Symbol* CreateForwMethodSym(Symbol* method, Symbol* typeSym, std::int32_t line) {
    std::uint8_t& refInfo = compOptions.switches['Y' - 'A'];
    std::uint8_t saved = refInfo;
    // Switch Y is off while the routine is entered; the definition entry is made below instead,
    // with the caller's line. refInfo is a reference, so the option itself must be restored before
    // it is tested.
    refInfo = 0;
    Symbol* proc = CreateForwardProcSymFromMethod(method, typeSym);
    refInfo = saved;
    if (refInfo && symtabServices.genDefEntry) symtabServices.genDefEntry(proc, 0, line);
    EnterForw(proc, line);
    return proc;
}
