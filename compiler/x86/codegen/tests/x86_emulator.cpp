// The unicorn machine of the code generator's tests.

#include "x86_emulator.h"

#include <cstring>

#include <unicorn/unicorn.h>

#include "symbol.h"

namespace {

// It must stay outside the loaded code: Call plants it as the return address and also passes it to
// the emulator as the address to stop at.
constexpr std::uint32_t kReturnAddress = 0x400F00;  // holds HLT: the code's RET stops there

// The hook runs before the stub's RET executes, so the recorded ESP still points at the return
// address and stack arguments start at ESP + 4.
void OnStub(uc_engine* uc, std::uint64_t address, std::uint32_t, void* self) {
    auto* e = static_cast<X86Emulator*>(self);
    std::uint32_t eax = 0, edx = 0, ecx = 0, esp = 0;
    uc_reg_read(uc, UC_X86_REG_EAX, &eax);
    uc_reg_read(uc, UC_X86_REG_EDX, &edx);
    uc_reg_read(uc, UC_X86_REG_ECX, &ecx);
    uc_reg_read(uc, UC_X86_REG_ESP, &esp);
    const std::string& name = e->stubNames[static_cast<std::uint32_t>(address)];
    e->calls.push_back({name, eax, edx, ecx, esp});
    auto behaviour = e->behaviours.find(name);
    if (behaviour == e->behaviours.end()) return;
    X86Emulator::HelperState state{eax, edx, ecx, esp, 0};
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &state.eflags);
    behaviour->second(state);
    uc_reg_write(uc, UC_X86_REG_EAX, &state.eax);
    uc_reg_write(uc, UC_X86_REG_EDX, &state.edx);
    uc_reg_write(uc, UC_X86_REG_ECX, &state.ecx);
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &state.eflags);
    // The RET that follows pops from this ESP, so a behaviour that drops stack arguments must also
    // put the return address where the new ESP points.
    uc_reg_write(uc, UC_X86_REG_ESP, &state.esp);
}

}  // namespace

X86Emulator::X86Emulator() {
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc_) != UC_ERR_OK) {
        error = "uc_open";
        // A null handle makes the destructor, Call and SetFsBase skip their work.
        uc_ = nullptr;
        return;
    }
    uc_mem_map(uc_, 0x400000, 0x100000, UC_PROT_ALL);
    uc_mem_map(uc_, kDataBase, 0x10000, UC_PROT_ALL);
    // One mapping serves three areas: the stubs from its start, the import cells from 0x610000 and
    // the descriptor table of SetFsBase at 0x620000.
    uc_mem_map(uc_, kStubBase, 0x30000, UC_PROT_ALL);
    uc_mem_map(uc_, kStackTop - 0x10000, 0x10000, UC_PROT_ALL);
    std::uint8_t hlt = 0xF4;
    uc_mem_write(uc_, kReturnAddress, &hlt, 1);
}

X86Emulator::~X86Emulator() {
    if (uc_) uc_close(uc_);
}

// The first request allots an address and later ones return the same, so an address given by Place
// wins if it was set before. A null target takes the data branch.
std::uint32_t X86Emulator::AddressOf(Symbol* target) {
    auto it = addresses_.find(target);
    if (it != addresses_.end()) return it->second;
    std::uint32_t at;
    if (target && target->name[0] == '@') {
        at = nextStub_;
        nextStub_ += 16;
        std::uint8_t ret = 0xC3;
        uc_mem_write(uc_, at, &ret, 1);
        stubNames[at] = target->name;
        uc_hook hook;
        // Equal begin and end limit the hook to the stub's single instruction.
        uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnStub), this, at, at);
    } else {
        at = nextData_;
        nextData_ += 64;
    }
    addresses_[target] = at;
    return at;
}

void X86Emulator::Load(const std::vector<std::uint8_t>& code, const std::vector<Fix>& fixes) {
    std::vector<std::uint8_t> bytes = code;
    for (const Fix& f : fixes) {
        if (f.offset < 0 || static_cast<std::size_t>(f.offset) + 4 > bytes.size()) continue;
        std::uint32_t addend;
        std::memcpy(&addend, &bytes[static_cast<std::size_t>(f.offset)], 4);
        std::uint32_t target = AddressOf(f.target);
        std::uint32_t value;
        if (f.kind == 4) {
            value = target + addend;
        } else if (f.kind == 5) {
            // The displacement counts from the end of the four-byte field. With the field at
            // offset 1, a target at 0x600000 and addend 0, it is 0x600000 - 0x401005 = 0x1FEFFB.
            value = target + addend - (kCodeBase + static_cast<std::uint32_t>(f.offset) + 4);
        } else if (f.kind == 6) {
            // Each such fixup takes a new cell, even for a repeated target; the code receives the
            // cell's address and the cell holds the target's.
            std::uint32_t cell = nextCell_;
            nextCell_ += 4;
            uc_mem_write(uc_, cell, &target, 4);
            value = cell + addend;
        } else {
            continue;
        }
        std::memcpy(&bytes[static_cast<std::size_t>(f.offset)], &value, 4);
    }
    uc_mem_write(uc_, kCodeBase, bytes.data(), bytes.size());
}

X86Emulator::Regs X86Emulator::Call(const Regs& in) {
    Regs out;
    if (!uc_) return out;
    std::uint32_t esp = kStackTop - 0x100;
    uc_mem_write(uc_, esp, &kReturnAddress, 4);
    const int ids[] = {UC_X86_REG_EAX, UC_X86_REG_EDX, UC_X86_REG_ECX, UC_X86_REG_EBX,
                       UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP};
    // The loops walk the fields of Regs by position, so ids must keep the order in which Regs
    // declares them.
    const std::uint32_t* values = &in.eax;
    for (int i = 0; i < 7; ++i) uc_reg_write(uc_, ids[i], &values[i]);
    uc_reg_write(uc_, UC_X86_REG_ESP, &esp);
    uc_err err = uc_emu_start(uc_, kCodeBase, kReturnAddress, 0, 100000);
    if (err != UC_ERR_OK) error = uc_strerror(err);
    std::uint32_t* outs = &out.eax;
    for (int i = 0; i < 7; ++i) uc_reg_read(uc_, ids[i], &outs[i]);
    // A plain RET leaves 0x7EFF04 here, four above the starting 0x7EFF00; a RET that drops 8 bytes
    // of arguments leaves 0x7EFF0C.
    uc_reg_read(uc_, UC_X86_REG_ESP, &esp_);
    return out;
}

void X86Emulator::SetFsBase(std::uint32_t base) {
    if (!uc_) return;
    constexpr std::uint32_t kGdt = kStubBase + 0x20000;
    // Present ring-0 read/write data, 32-bit, limit 0xFFFFF pages: entry 1 at base for FS, entry 2
    // flat for the stack and data, which a loaded table must describe too.
    auto data = [](std::uint32_t at) {
        // The descriptor splits the base: for 0x12345678 the low part 0x345678 goes to bits 16 to
        // 39 and 0x12 to bits 56 to 63.
        return 0xFFFFull | (static_cast<std::uint64_t>(at & 0xFFFFFF) << 16) | (0x92ull << 40) | (0xFull << 48) |
               (0xCull << 52) | (static_cast<std::uint64_t>(at >> 24) << 56);
    };
    std::uint64_t gdt[3] = {0, data(base), data(0)};
    uc_mem_write(uc_, kGdt, gdt, sizeof gdt);
    uc_x86_mmr gdtr{0, kGdt, sizeof gdt - 1, 0};
    // The table must be in place before the selectors below are loaded, as loading a segment
    // register reads its descriptor.
    uc_reg_write(uc_, UC_X86_REG_GDTR, &gdtr);
    const struct {
        int reg;
        // A selector is the entry's index times 8, so 0x08 names entry 1 and 0x10 entry 2.
        std::uint32_t selector;
    } loads[] = {{UC_X86_REG_SS, 0x10}, {UC_X86_REG_DS, 0x10}, {UC_X86_REG_ES, 0x10}, {UC_X86_REG_FS, 0x08}};
    for (const auto& l : loads)
        if (uc_reg_write(uc_, l.reg, &l.selector) != UC_ERR_OK) error = "segment registers";
}

void X86Emulator::Write(std::uint32_t address, const void* data, std::size_t n) { uc_mem_write(uc_, address, data, n); }

std::vector<std::uint8_t> X86Emulator::Read(std::uint32_t address, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    uc_mem_read(uc_, address, b.data(), n);
    return b;
}
