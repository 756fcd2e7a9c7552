// The register-context base behind the IDbkTContext interfaces: the register block, the debug
// registers as fetched and as wanted, which register groups are present, and fetching on demand.
#pragma once

#include <cstdint>
#include <cstring>

#include "ComImpl.h"
#include "DbkAssert.h"
#include "DbkInterfaces.h"
#include "DbkRegs.h"

class IThread;

enum RContext_t : uint32_t {
    RContext_NONE = 0,
    RContext_GP = 1,
    RContext_FP = 2,
    RContext_XMM = 4,
    RContext_DBG = 8,
    RContext_FULL = 3,
    RContext_SAVE = 7,
};

// DR0 to DR7.
struct DbgRegs {
    uint64_t r[8];

    bool operator==(const DbgRegs& o) const { return std::memcmp(r, o.r, sizeof r) == 0; }
};

// The base carries no client interface of its own: each context class offers the one interface
// of its processor kind (IDbkTContextIA32, IDbkTContextIA64, ...) besides it, so that the
// interface's slots stay in the order the client expects. Kernel code reaches the base from an
// interface pointer with dynamic_cast.
class ITContext : public DbkCom {
public:
    explicit ITContext(IThread* thread) : iThread(thread) { _regs.cpuTy = DbkCpu_IA32; }

    // Fetches the requested register groups that are missing; true when all are present after.
    virtual bool doGet(uint32_t groups) = 0;
    // Writes what the kernel changed and the platform does not write with the thread's continue.
    virtual bool set() = 0;
    virtual bool traceBit() = 0;
    virtual void toggleTraceBit(bool on) = 0;
    // Moves the instruction pointer back onto the breakpoint instruction the thread just ran.
    virtual void adjustIpForAddrBreak() = 0;
    // The current instruction address, 0 without registers.
    virtual uint64_t currAddr() = 0;

    bool haveRegs(uint32_t groups) const { return (_context & groups) == groups; }
    bool get(uint32_t groups) { return haveRegs(groups) || (doGet(groups), haveRegs(groups)); }
    bool isValid() const { return haveRegs(RContext_GP); }
    RegState& regs() {
        get(RContext_GP);
        return _regs;
    }
    DbkXmmRegs_t& xregs() {
        get(RContext_XMM);
        return _xregs;
    }
    DbgRegs& dregs() {
        dbkAssert(isValid());
        get(RContext_DBG);
        return _dregs;
    }

    IThread* iThread;
    RegState _origRegs{};  // as the thread stopped
    DbgRegs _origDregs{};  // as last fetched
    RegState _regs{};      // as the kernel and the client want them
    DbgRegs _dregs{};      // as the kernel wants them
    DbkXmmRegs_t _xregs{};
    uint32_t _context = RContext_NONE;
    bool _contextIsInvalid = false;
    int32_t _faultCode = 0;
};
