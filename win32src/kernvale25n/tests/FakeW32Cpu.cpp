/*
 * Runs a thread's saved context on the unicorn emulator, which shares the debuggee's pages through
 * callbacks the constructor sets on the memory object. load puts a context in, step or run
 * executes it, and unload copies the state back. The hooks leave what happened in current, which
 * step and run clear before they start. The x87 and SSE state travels through a scratch page by
 * two one-instruction stubs, and FS through a descriptor that load rewrites for the thread's TEB.
 */
#include "FakeW32Cpu.h"

#include <cstring>

#ifdef FAKE_W32_UNICORN
#include <unicorn/unicorn.h>
#endif

namespace fakew32 {

#ifdef FAKE_W32_UNICORN

namespace {

// Pages of the processor model alone, above what the debuggee can allocate: the descriptor
// table, the scratch area of FXSAVE and FXRSTOR, and the two instructions themselves.
constexpr uint32_t kCpuGdt = 0xFFFF0000u, kCpuScratch = 0xFFFF1000u, kCpuStubs = 0xFFFF2000u;
constexpr uint32_t kCpuHiddenFrom = 0xFFFF0000u;
// Ring-0 selectors of the model; the contexts show the user-mode ones.
constexpr uint32_t kCpuSelData = 0x10, kCpuSelFs = 0x18;

// The mask drops modifier bits above the low byte, so PAGE_GUARD (0x100) does not change the
// rights; a value not listed gives no access.
uint32_t fakeCpuPerms(uint32_t protect) {
    switch (protect & 0xFF) {
        case kvn::kW32PageReadOnly: return UC_PROT_READ;
        case kvn::kW32PageReadWrite: return UC_PROT_READ | UC_PROT_WRITE;
        case kvn::kW32PageExecute: return UC_PROT_EXEC;
        case kvn::kW32PageExecuteRead: return UC_PROT_READ | UC_PROT_EXEC;
        case kvn::kW32PageExecuteReadWrite: return UC_PROT_ALL;
        default: return UC_PROT_NONE;
    }
}

// The base is split: 0x7FFD1000 puts 0xFD1000 in bits 16-39 and 0x7F in bits 56-63. The nibble 0xC
// means 32-bit and page granularity, so a limit of 0xFFFFF spans 4 GB.
uint64_t fakeCpuDescriptor(uint32_t base, uint32_t limit, uint8_t access) {
    uint64_t d = limit & 0xFFFF;
    d |= uint64_t(base & 0xFFFFFF) << 16;
    d |= uint64_t(access) << 40;
    d |= uint64_t((limit >> 16) & 0xF) << 48;
    d |= uint64_t(0xC) << 52;
    d |= uint64_t(base >> 24) << 56;
    return d;
}

}  // namespace

// The hooks get this object's address as their user data, so it must outlive the engine; the
// destructor closes the engine first.
struct FakeW32Cpu::Impl {
    uc_engine* uc = nullptr;
    uc_hook hooks[3] = {};
    FakeStep current;
    uint32_t dr[4] = {}, dr7 = 0;

    uint32_t reg(int r) {
        uint32_t v = 0;
        uc_reg_read(uc, r, &v);
        return v;
    }
    void setReg(int r, uint32_t v) { uc_reg_write(uc, r, &v); }
    // Executes one 7-byte stub and moves EIP, so load sets EIP after it and unload reads EIP
    // before it.
    void runStub(uint32_t at) { uc_emu_start(uc, at, at + 7, 0, 1); }

    static void onInterrupt(uc_engine* uc, uint32_t no, void* self) {
        auto* me = static_cast<Impl*>(self);
        me->current.kind = no == 3 ? FakeStep::INT3 : no == 0 ? FakeStep::DIVIDE_ERROR : FakeStep::OTHER_INTERRUPT;
        me->current.interrupt = no;
        uc_emu_stop(uc);
    }
    // Returning false tells unicorn the page was not repaired, so uc_emu_start ends with an error;
    // step and run keep the kind set here.
    static bool onRefused(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* self) {
        auto* me = static_cast<Impl*>(self);
        me->current.kind = FakeStep::ACCESS_VIOLATION;
        me->current.faultAddress = uint32_t(address);
        switch (type) {
            case UC_MEM_WRITE_UNMAPPED:
            case UC_MEM_WRITE_PROT: me->current.faultKind = 1; break;
            case UC_MEM_FETCH_UNMAPPED:
            case UC_MEM_FETCH_PROT: me->current.faultKind = 8; break;
            default: me->current.faultKind = 0; break;
        }
        return false;
    }
    static void onAccess(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
        auto* me = static_cast<Impl*>(self);
        if (address >= kCpuHiddenFrom || !(me->dr7 & 0xFF)) return;
        for (int i = 0; i < 4; ++i) {
            // DR7 has two enable bits for each register, local and global; either one arms it.
            if (!((me->dr7 >> (2 * i)) & 3)) continue;
            const uint32_t rw = (me->dr7 >> (16 + 4 * i)) & 3, lenBits = (me->dr7 >> (18 + 4 * i)) & 3;
            const bool write = type == UC_MEM_WRITE;
            // Type 1 matches writes and type 3 reads and writes; execute breakpoints (type 0) are
            // not matched here.
            if (!(rw == 1 && write) && rw != 3) continue;
            const uint32_t len = lenBits == 0 ? 1 : lenBits == 1 ? 2 : lenBits == 3 ? 4 : 8;
            // The address is aligned down to the length. With DR0 = 0x1002 and length 4 the range
            // is 0x1000-0x1003, and a 2-byte write at 0x1003 overlaps it and sets bit 0.
            const uint64_t from = me->dr[i] & ~(len - 1);
            if (address < from + len && from < address + uint64_t(size)) me->current.drHits |= 1u << i;
        }
    }
};

FakeW32Cpu::FakeW32Cpu(FakeW32Memory& memory) : impl_(new Impl) {
    uc_open(UC_ARCH_X86, UC_MODE_32, &impl_->uc);
    uc_engine* uc = impl_->uc;
    uc_mem_map(uc, kCpuGdt, 0x3000, UC_PROT_ALL);
    // Slot 1 is ring-0 code, slot 2 (selector 0x10) flat data; slot 3 (selector 0x18) stays empty
    // until load writes the TEB's descriptor there.
    uint64_t gdt[4] = {0, fakeCpuDescriptor(0, 0xFFFFF, 0x9B), fakeCpuDescriptor(0, 0xFFFFF, 0x93), 0};
    uc_mem_write(uc, kCpuGdt, gdt, sizeof gdt);
    uc_x86_mmr gdtr{};
    gdtr.base = kCpuGdt;
    gdtr.limit = sizeof gdt - 1;
    uc_reg_write(uc, UC_X86_REG_GDTR, &gdtr);
    // Flat 32-bit data segments: without them the stack would be addressed with 16-bit offsets.
    for (int seg : {UC_X86_REG_SS, UC_X86_REG_DS, UC_X86_REG_ES}) {
        uint32_t sel = kCpuSelData;
        uc_reg_write(uc, seg, &sel);
    }
    uint64_t cr4 = 0x600;  // OSFXSR and OSXMMEXCPT: SSE works and FXSAVE holds it
    uc_reg_write(uc, UC_X86_REG_CR4, &cr4);
    const uint8_t stubs[] = {0x0F, 0xAE, 0x05, 0x00, 0x10, 0xFF, 0xFF,   // fxsave [kCpuScratch]
                             0x0F, 0xAE, 0x0D, 0x00, 0x10, 0xFF, 0xFF};  // fxrstor [kCpuScratch]
    uc_mem_write(uc, kCpuStubs, stubs, sizeof stubs);
    uc_hook_add(uc, &impl_->hooks[0], UC_HOOK_INTR, reinterpret_cast<void*>(&Impl::onInterrupt), impl_, 1, 0);
    uc_hook_add(uc, &impl_->hooks[1], UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Impl::onRefused), impl_, 1, 0);
    uc_hook_add(uc, &impl_->hooks[2], UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Impl::onAccess),
                impl_, 1, 0);
    // The engine works on the same host bytes as the memory object, so no copying is needed, but
    // those bytes must not move while mapped.
    memory.onMap = [uc](uint32_t page, uint8_t* bytes, uint32_t protect) {
        uc_mem_map_ptr(uc, page, kPageSize, fakeCpuPerms(protect), bytes);
    };
    memory.onProtect = [uc](uint32_t page, uint32_t protect) {
        uc_mem_protect(uc, page, kPageSize, fakeCpuPerms(protect));
        // Code translated before the change would run on past a page no longer executable.
        uc_ctl_remove_cache(uc, page, uint64_t(page) + kPageSize);
    };
    // Bytes changed from outside, such as a planted int3, would be missed by blocks already
    // translated; the range is widened to whole pages.
    memory.onWrite = [uc](uint32_t address, size_t size) {
        uc_ctl_remove_cache(uc, address & ~(kPageSize - 1),
                            (uint64_t(address) + size + kPageSize) & ~uint64_t(kPageSize - 1));
    };
}

FakeW32Cpu::~FakeW32Cpu() {
    uc_close(impl_->uc);
    delete impl_;
}

bool FakeW32Cpu::available() { return true; }

void FakeW32Cpu::load(const kvn::W32Context& c, uint32_t teb) {
    Impl& m = *impl_;
    const uint64_t tebDesc = fakeCpuDescriptor(teb, 0xFFF, 0x93);
    uc_mem_write(m.uc, kCpuGdt + kCpuSelFs, &tebDesc, sizeof tebDesc);
    m.setReg(UC_X86_REG_FS, kCpuSelFs);
    uc_mem_write(m.uc, kCpuScratch, c.ExtendedRegisters, sizeof c.ExtendedRegisters);
    m.runStub(kCpuStubs + 7);
    m.setReg(UC_X86_REG_EAX, c.Eax);
    m.setReg(UC_X86_REG_EBX, c.Ebx);
    m.setReg(UC_X86_REG_ECX, c.Ecx);
    m.setReg(UC_X86_REG_EDX, c.Edx);
    m.setReg(UC_X86_REG_ESI, c.Esi);
    m.setReg(UC_X86_REG_EDI, c.Edi);
    m.setReg(UC_X86_REG_EBP, c.Ebp);
    m.setReg(UC_X86_REG_ESP, c.Esp);
    m.setReg(UC_X86_REG_EIP, c.Eip);
    // The trap flag is the fake's to act on, one instruction at a time.
    m.setReg(UC_X86_REG_EFLAGS, (c.EFlags & ~0x100u) | 0x2);
    m.dr[0] = c.Dr0, m.dr[1] = c.Dr1, m.dr[2] = c.Dr2, m.dr[3] = c.Dr3, m.dr7 = c.Dr7;
}

void FakeW32Cpu::unload(kvn::W32Context& c) {
    Impl& m = *impl_;
    c.Eax = m.reg(UC_X86_REG_EAX);
    c.Ebx = m.reg(UC_X86_REG_EBX);
    c.Ecx = m.reg(UC_X86_REG_ECX);
    c.Edx = m.reg(UC_X86_REG_EDX);
    c.Esi = m.reg(UC_X86_REG_ESI);
    c.Edi = m.reg(UC_X86_REG_EDI);
    c.Ebp = m.reg(UC_X86_REG_EBP);
    c.Esp = m.reg(UC_X86_REG_ESP);
    c.Eip = m.reg(UC_X86_REG_EIP);
    // load hid the trap flag from the processor, so its value is kept from the context.
    c.EFlags = (c.EFlags & 0x100u) | (m.reg(UC_X86_REG_EFLAGS) & ~0x100u);
    m.runStub(kCpuStubs);
    uc_mem_read(m.uc, kCpuScratch, c.ExtendedRegisters, sizeof c.ExtendedRegisters);
}

uint32_t FakeW32Cpu::eip() { return impl_->reg(UC_X86_REG_EIP); }

FakeStep FakeW32Cpu::step() {
    Impl& m = *impl_;
    m.current = FakeStep{};
    const uint32_t eip = m.reg(UC_X86_REG_EIP);
    const uc_err err = uc_emu_start(m.uc, eip, 0xFFFFFFFFu, 0, 1);
    FakeStep result = m.current;
    // An error that no hook explained is reported as a failed fetch at the starting EIP.
    if (err != UC_ERR_OK && result.kind == FakeStep::DONE) {
        result.kind = FakeStep::ACCESS_VIOLATION;
        result.faultAddress = eip;
        result.faultKind = 8;
    }
    // A fault is reported before the access: the instruction has not run.
    if (result.kind == FakeStep::ACCESS_VIOLATION || result.kind == FakeStep::DIVIDE_ERROR) {
        // EIP goes back to the faulting instruction, so it can be run again once the cause is
        // gone, and hits of the unfinished access are dropped.
        m.setReg(UC_X86_REG_EIP, eip);
        result.drHits = 0;
    }
    return result;
}

FakeStep FakeW32Cpu::run(uint64_t budget) {
    Impl& m = *impl_;
    m.current = FakeStep{};
    const uc_err err = uc_emu_start(m.uc, m.reg(UC_X86_REG_EIP), 0xFFFFFFFFu, 0, budget);
    FakeStep result = m.current;
    if (err != UC_ERR_OK && result.kind == FakeStep::DONE) {
        result.kind = FakeStep::ACCESS_VIOLATION;
        result.faultAddress = m.reg(UC_X86_REG_EIP);
        result.faultKind = 8;
    }
    return result;
}

#else

struct FakeW32Cpu::Impl {};

FakeW32Cpu::FakeW32Cpu(FakeW32Memory&) : impl_(nullptr) {}
FakeW32Cpu::~FakeW32Cpu() = default;
bool FakeW32Cpu::available() { return false; }
void FakeW32Cpu::load(const kvn::W32Context&, uint32_t) {}
void FakeW32Cpu::unload(kvn::W32Context&) {}
uint32_t FakeW32Cpu::eip() { return 0; }
FakeStep FakeW32Cpu::step() {
    FakeStep s;
    s.kind = FakeStep::NO_ENGINE;
    return s;
}
FakeStep FakeW32Cpu::run(uint64_t) { return step(); }

#endif

}  // namespace fakew32
