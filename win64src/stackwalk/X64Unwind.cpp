// Unwinding one x64 frame: the runtime-function lookup, the unwind records and their chains,
// the epilog replay and the unwind codes.
#include "X64Unwind.h"

#include <algorithm>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"

namespace {

void* ptr(uint64_t v) { return reinterpret_cast<void*>(uintptr_t(v)); }

bool readExact(X64WalkProcess& proc, uint64_t address, void* buf, int32_t count) {
    return proc.walkReadMem(address, buf, count) == count;
}

bool read8(X64WalkProcess& proc, uint64_t address, uint64_t& value) {
    uint8_t b[8];
    if (!readExact(proc, address, b, 8)) return false;
    value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | b[i];
    return true;
}

bool read4(X64WalkProcess& proc, uint64_t address, uint32_t& value) {
    uint8_t b[4];
    if (!readExact(proc, address, b, 4)) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool readEntry(X64WalkProcess& proc, uint64_t address, RuntimeFunction& rf) {
    return read4(proc, address, rf.BeginAddress) && read4(proc, address + 4, rf.EndAddress) &&
           read4(proc, address + 8, rf.UnwindData);
}

// A register restore keeps the old value when the stack cannot be read.
void restore(X64WalkProcess& proc, X64Regs& regs, int reg, uint64_t from) {
    uint64_t v;
    if (read8(proc, from, v)) regs.r[reg] = v;
}

// Steps an unwound record takes through its codes: true to go on with the next record, false
// when a machine frame or a failure ended the unwinding (rip is then final).
enum class CodesResult { applied, machineFrame, failed };

CodesResult applyCodes(X64WalkProcess& proc, const UnwindInfo& ui, bool skipUnexecuted, uint32_t offset, X64Regs& regs,
                       uint64_t& frameAddr) {
    const int n = ui.countOfCodes();
    int i = 0;
    if (skipUnexecuted) {
        int skipped = 0;
        while (i < n && ui.codeOffset(i) > offset) {
            i += std::max(1, unwindCodeSlots(ui.unwindOp(i), ui.opInfo(i)));
            ++skipped;
        }
        if (dbkDebugEnabled) dbkOds("offset 0x%x, skipped %d opCodes", offset, skipped);
    }
    uint64_t& rsp = regs.sp();
    while (i < n) {
        const uint8_t op = ui.unwindOp(i), info = ui.opInfo(i);
        const int slots = unwindCodeSlots(op, info);
        if (slots == 0 || i + slots > n) {
            if (dbkDebugEnabled) dbkOds("ERROR: Unknown unwind code, stop unwind");
            regs.rip = 0;
            return CodesResult::failed;
        }
        switch (op) {
            case UWOP_PUSH_NONVOL:
                restore(proc, regs, info, rsp);
                rsp += 8;
                break;
            case UWOP_ALLOC_LARGE:
                if (info == 0)
                    rsp += 8 * uint64_t(ui.slot(i + 1));
                else
                    rsp += uint64_t(ui.slot(i + 1)) | uint64_t(ui.slot(i + 2)) << 16;
                break;
            case UWOP_ALLOC_SMALL: rsp += 8 * (uint64_t(info) + 1); break;
            case UWOP_SET_FPREG:
                // The frame register was set to RSP + 16 * FrameOffset: undoing that gives the stack
                // pointer the prolog left, even when the body moved RSP since.
                rsp = regs.r[ui.frameRegister()] - 16 * uint64_t(ui.frameOffset());
                frameAddr = rsp;
                break;
            case UWOP_SAVE_NONVOL: restore(proc, regs, info, rsp + 8 * uint64_t(ui.slot(i + 1))); break;
            case UWOP_SAVE_NONVOL_FAR:
                restore(proc, regs, info, rsp + (uint64_t(ui.slot(i + 1)) | uint64_t(ui.slot(i + 2)) << 16));
                break;
            case UWOP_SAVE_XMM128:
            case UWOP_SAVE_XMM128_FAR: break;  // XMM registers are not unwound
            case UWOP_PUSH_MACHFRAME: {
                if (info > 1) {
                    if (dbkDebugEnabled) dbkOds("Dunno: PUSH_MACHFRAME with unknown op info %u\n", unsigned(info));
                    return CodesResult::machineFrame;
                }
                const uint64_t at = rsp + 8 * uint64_t(info);
                uint64_t rip = 0, sp = rsp;
                read8(proc, at, rip);
                read8(proc, at + 24, sp);
                regs.rip = rip;
                rsp = sp;
                if (dbkDebugEnabled) dbkOds("unwound rsp %p", ptr(rsp));
                return CodesResult::machineFrame;
            }
        }
        i += slots;
    }
    return CodesResult::applied;
}

}  // namespace

bool fEntryAtAddr(X64WalkProcess& proc, uint64_t queryAddr, uint64_t* entryAddr, uint64_t* base, RuntimeFunction* rf) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("fEntryAtAddr(%p)", ptr(queryAddr));
    *entryAddr = 0;
    *base = 0;
    *rf = RuntimeFunction{0, 0, 0};
    X64UnwindImage image;
    if (!proc.walkImageAt(queryAddr, image)) return false;
    dbkAssert(image.isPE64);
    if (!image.isPE64) return false;
    if (dbkDebugEnabled) dbkOds("RF entries count: %d", int(image.nRunFuncs));
    if (image.exceptionDirRVA == 0) {
        if (dbkDebugEnabled) dbkOds("ERROR: no exception dir");
        return false;
    }
    *base = image.base;
    const uint64_t rva = queryAddr - image.base;
    if (dbkDebugEnabled) dbkOds("base addr: %p", ptr(image.base));
    if (dbkDebugEnabled) dbkOds("queryRVA: %p", ptr(rva));
    const uint64_t table = image.base + image.exceptionDirRVA;
    int32_t lo = 0, hi = image.nRunFuncs;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const uint64_t at = table + uint64_t(runtimeFunctionSize) * uint64_t(mid);
        RuntimeFunction e;
        if (!readEntry(proc, at, e)) return false;
        if (rva < e.BeginAddress) {
            hi = mid;
        } else if (rva < e.EndAddress) {
            if (dbkDebugEnabled)
                dbkOds("lookup %p -> entry@%p range %p-%p rvas: 0x%x 0x%x-0x%x ud 0x%x", ptr(queryAddr), ptr(at),
                       ptr(image.base + e.BeginAddress), ptr(image.base + e.EndAddress), unsigned(rva), e.BeginAddress,
                       e.EndAddress, e.UnwindData);
            *entryAddr = at;
            *rf = e;
            return true;
        } else {
            lo = mid + 1;
        }
    }
    return false;
}

std::vector<UnwindInfo> readUnwindInfo(X64WalkProcess& proc, uint64_t imageBase, uint32_t unwindData) {
    if (dbkDebugEnabled) dbkOds("readUnWindInfo base %p ud %p ", ptr(imageBase), ptr(unwindData));
    std::vector<UnwindInfo> chain;
    std::vector<uint32_t> seen;
    // Every step, through another entry or to a chained record, counts against the cap, and a
    // step back to a place already visited ends the chain as damaged.
    auto visit = [&](uint32_t rva) {
        if (int(seen.size()) >= maxUnwindChain || std::find(seen.begin(), seen.end(), rva) != seen.end()) {
            if (dbkDebugEnabled) dbkOds("ERROR: unwind chain too long or cyclic at 0x%x", rva);
            return false;
        }
        seen.push_back(rva);
        return true;
    };
    for (;;) {
        while (unwindData & 1) {
            if (!visit(unwindData)) return {};
            RuntimeFunction e;
            if (!readEntry(proc, imageBase + (unwindData - 1), e)) {
                if (dbkDebugEnabled) dbkOds("ERROR lsb-chained read");
                return {};
            }
            if (dbkDebugEnabled)
                dbkOds("lsb-chained fEntry  @ %p begin %X end %X data %X", ptr(imageBase + unwindData - 1),
                       e.BeginAddress, e.EndAddress, e.UnwindData);
            unwindData = e.UnwindData;
        }
        if (!visit(unwindData)) return {};
        const uint64_t at = imageBase + unwindData;
        UnwindInfo ui;
        if (!readExact(proc, at, ui.bytes, 4)) {
            if (dbkDebugEnabled) dbkOds("ERROR UI read1");
            return {};
        }
        const uint32_t size = UnwindInfo::size(ui.countOfCodes());
        if (dbkDebugEnabled)
            dbkOds("UIaddr %p sizeof UI %d temp: version %d flags 0x%x prolog %d  nCodes %d uwSize %d %s", ptr(at),
                   int(sizeof ui), ui.version(), ui.flags(), ui.sizeOfProlog(), ui.countOfCodes(), int(size),
                   ui.chained() ? "CHAINED" : "");
        if (!readExact(proc, at + 4, ui.bytes + 4, int32_t(size - 4))) {
            if (dbkDebugEnabled) dbkOds("ERROR UI read1");
            return {};
        }
        chain.push_back(ui);
        if (!ui.chained()) {
            if (dbkDebugEnabled) dbkOds("readUnWindInfo()  sz %d codes %d", int(size), ui.countOfCodes());
            return chain;
        }
        const uint64_t chainAt = at + UnwindInfo::chainedEntryOffset(ui.countOfCodes());
        if (dbkDebugEnabled)
            dbkOds("chained UNWIND_INFO off 4+%d chainFEntryAddr %p",
                   int(UnwindInfo::chainedEntryOffset(ui.countOfCodes()) - 4), ptr(chainAt));
        RuntimeFunction e;
        if (!readEntry(proc, chainAt, e)) {
            if (dbkDebugEnabled) dbkOds("ERROR flag-chained read");
            return {};
        }
        if (dbkDebugEnabled)
            dbkOds("flag-chained fEntry  @ %p begin %X end %X data %X", ptr(chainAt), e.BeginAddress, e.EndAddress,
                   e.UnwindData);
        unwindData = e.UnwindData;
    }
}

bool finishEpilog(X64WalkProcess& proc, X64Regs& regs, uint64_t imageBase, const RuntimeFunction& entry) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("finishEpilog rip %p", ptr(regs.rip));
    X64Regs ctx = regs;
    uint64_t& rsp = ctx.sp();
    uint64_t pos = ctx.rip;
    uint8_t b[4];
    if (!readExact(proc, pos, b, 4)) {
        if (dbkDebugEnabled) dbkOds("ERROR cannot read instruction at rip");
        return false;
    }
    if (b[0] == 0x48 && b[1] == 0x83 && b[2] == 0xC4) {  // add rsp, imm8
        rsp += uint64_t(int64_t(int8_t(b[3])));
        pos += 4;
    } else if (b[0] == 0x48 && b[1] == 0x81 && b[2] == 0xC4) {  // add rsp, imm32
        uint32_t imm;
        if (!read4(proc, pos + 3, imm)) {
            if (dbkDebugEnabled) dbkOds("ERROR cannot read add rsp adjust at %p", ptr(pos + 3));
            return false;
        }
        rsp += uint64_t(int64_t(int32_t(imm)));
        pos += 7;
    } else if ((b[0] == 0x48 || b[0] == 0x49) && b[1] == 0x8D && (b[2] >> 3 & 7) == 4) {  // lea rsp, [reg + disp]
        const int mod = b[2] >> 6, rm = b[2] & 7;
        // A SIB byte, a RIP-relative operand or a register operand is no epilog's lea.
        if (mod == 3 || rm == 4 || (mod == 0 && rm == 5)) return false;
        rsp = ctx.r[rm + (b[0] == 0x49 ? 8 : 0)];
        if (mod == 0) {
            pos += 3;
        } else if (mod == 1) {
            rsp += uint64_t(int64_t(int8_t(b[3])));
            pos += 4;
        } else {
            uint32_t disp;
            if (!read4(proc, pos + 3, disp)) {
                if (dbkDebugEnabled) dbkOds("ERROR cannot read lea disp at %p", ptr(pos + 3));
                return false;
            }
            rsp += uint64_t(int64_t(int32_t(disp)));
            pos += 7;
        }
    }
    const uint64_t end = imageBase + entry.EndAddress;
    bool sawRet = false;
    while (pos < end && !sawRet) {
        if (dbkDebugEnabled) dbkOds("instrPtr %p end %p", ptr(pos), ptr(end));
        uint8_t op[2];
        if (!readExact(proc, pos, op, 1) ||
            ((op[0] == 0x41 || op[0] == 0x45) && !readExact(proc, pos + 1, op + 1, 1))) {
            if (dbkDebugEnabled) dbkOds("ERROR cannot read instruction at %p", ptr(pos));
            return false;
        }
        if (op[0] >= 0x58 && op[0] <= 0x5F) {
            restore(proc, ctx, op[0] - 0x58, rsp);
            rsp += 8;
            pos += 1;
        } else if ((op[0] == 0x41 || op[0] == 0x45) && op[1] >= 0x58 && op[1] <= 0x5F) {
            restore(proc, ctx, (op[1] & 7) + 8, rsp);
            rsp += 8;
            pos += 2;
        } else if (op[0] == 0xC3 || op[0] == 0xCB) {
            sawRet = true;
        } else {
            if (dbkDebugEnabled) dbkOds("illegal epilog opcode");
            return false;
        }
    }
    // Running into the function's end before a return is no epilog either.
    if (!sawRet) return false;
    uint64_t rip;
    if (!read8(proc, rsp, rip)) {
        if (dbkDebugEnabled) dbkOds("could not read caller rip");
        return false;
    }
    ctx.rip = rip;
    rsp += 8;
    regs = ctx;
    return true;
}

void frameUnwind(X64WalkProcess& proc, uint64_t queryAddr, const RuntimeFunction& entry, X64Regs& regs,
                 uint64_t& frameAddr) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("frameUnwind %p", ptr(queryAddr));
    X64UnwindImage image;
    if (!proc.walkImageAt(queryAddr, image)) {
        if (dbkDebugEnabled) dbkOds("no Exe file found for %p", ptr(queryAddr));
        regs.rip = 0;
        return;
    }
    dbkAssert(image.isPE64);
    if (!image.isPE64) {
        regs.rip = 0;
        return;
    }
    const uint64_t rva = queryAddr - image.base;
    if (rva < entry.BeginAddress || rva >= entry.EndAddress) {
        if (dbkDebugEnabled)
            dbkOds("RVA not in function range : begin %p query %p end %p", ptr(entry.BeginAddress), ptr(rva),
                   ptr(entry.EndAddress));
        regs.rip = 0;
        return;
    }
    const std::vector<UnwindInfo> chain = readUnwindInfo(proc, image.base, entry.UnwindData);
    if (chain.empty()) {
        if (dbkDebugEnabled) dbkOds("ERROR:  could not read unwindInfo");
        regs.rip = 0;
        return;
    }
    const uint32_t offset = uint32_t(rva - entry.BeginAddress);
    if (offset > chain[0].sizeOfProlog() && finishEpilog(proc, regs, image.base, entry)) {
        if (dbkDebugEnabled) dbkOds("finishEpilog succeeded");
        return;
    }
    // The function's own record first, with the codes its prolog has not run yet left out; the
    // records it is chained to belong to code whose prolog has run in full.
    for (size_t k = 0; k < chain.size(); ++k) {
        CodesResult r = applyCodes(proc, chain[k], k == 0, offset, regs, frameAddr);
        if (r != CodesResult::applied) return;
    }
    uint64_t rip;
    if (!read8(proc, regs.sp(), rip)) {
        if (dbkDebugEnabled) dbkOds("ERROR Can't pop new RIP due to RSP calculated wrong, stop unwind");
        regs.rip = 0;
        return;
    }
    regs.rip = rip;
    regs.sp() += 8;
    if (dbkDebugEnabled) dbkOds("unwound rsp %p", ptr(regs.sp()));
}

bool funcInfoAtAddr(X64WalkProcess& proc, uint64_t queryAddr, uint64_t& rfAddr, uint64_t& rfBase, RuntimeFunction& rf) {
    rf = RuntimeFunction{0, 0, 0};
    rfAddr = 0;
    return fEntryAtAddr(proc, queryAddr, &rfAddr, &rfBase, &rf);
}
