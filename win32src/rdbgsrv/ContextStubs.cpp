// The register-context stubs: processor kind, current address and register state of every
// context, and the whole register blocks of the IA32 and AMD64 contexts. Every block handed to
// the kernel starts zeroed, so a block the kernel leaves alone goes out as zeros.
#include <cstring>

#include "DbkTrace.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

// The #op literal joins the format text at compile time, so op regs gives the format
// "%s::invoke_regs" and just the class name is passed at run time. The name is reached through
// this because the users are class templates, where a member of a dependent base is not found
// unqualified.
#define CONTEXT_TRACE(op)   \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("%s::invoke_" #op, this->name())

// These overloads choose the stream call by the type of the register block, which lets one
// RegisterContextStub template serve both widths. Another block type would need its own writeRegs
// and readRegs pair. False means the stream call failed, and the callers report that through
// connectionLost.
bool writeRegs(RDBGSocketStream& s, const regs32* r) { return s.streamOut_Regs32(r); }
bool writeRegs(RDBGSocketStream& s, const regs64* r) { return s.streamOut_Regs64(r); }
bool readRegs(RDBGSocketStream& s, regs32* r) { return s.streamIn_Regs32(r); }
bool readRegs(RDBGSocketStream& s, regs64* r) { return s.streamIn_Regs64(r); }

// The processor kind of a register state standing in for one the kernel did not give: the
// context's own kind when it has a register block, else IA32.
DbkCpuTy_t stateKindOf(IDbkTContext* context) {
    // UNKNOWN is the starting value, so a null context, or a call that leaves cpu alone, ends as
    // IA32 below.
    DbkCpuTy_t cpu = DbkCpu_UNKNOWN;
    if (context) context->cpuType(&cpu);
    return cpu == DbkCpu_AMD64 || cpu == DbkCpu_WMC ? cpu : DbkCpu_IA32;
}

}  // namespace

template <class Intf>
void ContextStub<Intf>::invoke_cpuType() {
    // The request carries no arguments, so it is ended at once. The result code goes out first and
    // the kind after it, even on failure, when the kind stays UNKNOWN unless the kernel set it.
    CONTEXT_TRACE(cpuType);
    this->endRequest();
    DbkCpuTy_t cpu = DbkCpu_UNKNOWN;
    this->reply(this->apiPtr ? this->apiPtr->cpuType(&cpu) : RS_Stub::noApi);
    this->writeU32(uint32_t(cpu));
}

template <class Intf>
void ContextStub<Intf>::invoke_currAddr() {
    CONTEXT_TRACE(currAddr);
    this->endRequest();
    DbkProcAddr_t addr{};
    this->reply(this->apiPtr ? this->apiPtr->currAddr(&addr) : RS_Stub::noApi);
    this->writeBytes(&addr, 16);
}

template <class Intf>
void ContextStub<Intf>::invoke_regs() {
    CONTEXT_TRACE(regs);
    this->endRequest();
    // The kernel fills in a pointer here, not a caller's block as in getRegs. It is streamed out
    // below and not released here.
    RegState* state = nullptr;
    this->reply(this->apiPtr ? this->apiPtr->regs(&state) : RS_Stub::noApi);
    // Without a state from the kernel the client still reads one: zeroed registers.
    RegState none;
    // The test is on the pointer, not on the result code: a state that comes with a failure code
    // is still sent as it is.
    if (!state) {
        // The clearing must come before cpuTy is set, since it wipes the whole object, the kind
        // included.
        std::memset(static_cast<void*>(&none), 0, sizeof none);
        none.cpuTy = stateKindOf(this->apiPtr);
        state = &none;
    }
    // The result code has already been written at this point, so a failed write can no longer
    // become an error answer and is reported as a lost connection.
    if (!this->stream().streamOut_RegState(state)) this->srv->connectionLost("reply register state");
}

template <class Intf, class Regs>
void RegisterContextStub<Intf, Regs>::invoke_getRegs() {
    // The reply is the result code, the register block, then the validity flag. All three go out
    // whatever the kernel answered, with zeros and FALSE for what it left alone.
    CONTEXT_TRACE(getRegs);
    this->endRequest();
    Regs regs;
    std::memset(static_cast<void*>(&regs), 0, sizeof regs);
    BOOL isValid = FALSE;
    this->reply(this->apiPtr ? this->apiPtr->getRegs(&regs, &isValid) : RS_Stub::noApi);
    if (!writeRegs(this->stream(), &regs)) this->srv->connectionLost("reply registers");
    this->writeU32(uint32_t(isValid));
}

template <class Intf, class Regs>
void RegisterContextStub<Intf, Regs>::invoke_setRegs() {
    CONTEXT_TRACE(setRegs);
    Regs regs;
    std::memset(static_cast<void*>(&regs), 0, sizeof regs);
    // The block is read before the null check on apiPtr, so a stub without a kernel object still
    // takes the whole request off the stream and the next request starts at the right byte.
    if (!readRegs(this->stream(), &regs)) this->srv->connectionLost("request registers");
    this->endRequest();
    this->reply(this->apiPtr ? this->apiPtr->setRegs(&regs) : RS_Stub::noApi);
}

template <class Intf, class Regs>
void RegisterContextStub<Intf, Regs>::invoke_getXmmRegs() {
    CONTEXT_TRACE(getXmmRegs);
    this->endRequest();
    // DbkXmmRegs_t is the same type in every instantiation, so the stream is called directly,
    // without an overload pair.
    DbkXmmRegs_t regs;
    std::memset(&regs, 0, sizeof regs);
    BOOL isValid = FALSE;
    this->reply(this->apiPtr ? this->apiPtr->getXmmRegs(&regs, &isValid) : RS_Stub::noApi);
    if (!this->stream().streamOut_XmmRegs(&regs)) this->srv->connectionLost("reply XMM registers");
    this->writeU32(uint32_t(isValid));
}

template <class Intf, class Regs>
void RegisterContextStub<Intf, Regs>::invoke_setXmmRegs() {
    CONTEXT_TRACE(setXmmRegs);
    DbkXmmRegs_t regs;
    std::memset(&regs, 0, sizeof regs);
    if (!this->stream().streamIn_XmmRegs(&regs)) this->srv->connectionLost("request XMM registers");
    this->endRequest();
    this->reply(this->apiPtr ? this->apiPtr->setXmmRegs(&regs) : RS_Stub::noApi);
}

bool RS_IDbkTContext::serve(uint32_t code) {
    // The table is built at the first request and then shared by all stubs of this class.
    static const StubMethodTable<RS_IDbkTContext> table("IDbkTContext",
                                                        {
                                                            {"cpuType", &RS_IDbkTContext::invoke_cpuType},
                                                            {"currAddr", &RS_IDbkTContext::invoke_currAddr},
                                                            {"regs", &RS_IDbkTContext::invoke_regs},
                                                        });
    return table.serve(this, code);
}

template <class Intf, class Regs>
bool RegisterContextStub<Intf, Regs>::serveAs(const char* interfaceName, uint32_t code) {
    using Self = RegisterContextStub<Intf, Regs>;
    // A static in a member template exists once per instantiation, so the interface name of the
    // first call stays with the table. Each pair of Intf and Regs must therefore be served under
    // one name; a second name would be ignored.
    static const StubMethodTable<Self> table(interfaceName, {
                                                                {"getRegs", &Self::invoke_getRegs},
                                                                {"getXmmRegs", &Self::invoke_getXmmRegs},
                                                                {"setRegs", &Self::invoke_setRegs},
                                                                {"setXmmRegs", &Self::invoke_setXmmRegs},
                                                                {"cpuType", &Self::invoke_cpuType},
                                                                {"currAddr", &Self::invoke_currAddr},
                                                                {"regs", &Self::invoke_regs},
                                                            });
    return table.serve(this, code);
}

// The body of serveAs is in this source file, so its callers sit here too, where the compiler can
// instantiate it.
bool RS_IDbkTContextIA32::serve(uint32_t code) { return serveAs("IDbkTContextIA32", code); }

bool RS_IDbkTContextIA64::serve(uint32_t code) { return serveAs("IDbkTContextIA64", code); }
