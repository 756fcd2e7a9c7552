#pragma once
// A 32-bit x86 machine in unicorn for the code generator's tests: the routine's code at 0x401000
// with its fixups resolved (kind 4 absolute, 5 PC-relative, 6 through an import cell), a data
// area for the variables the code names, and for every run-time helper a stub that records its
// name, EAX, EDX, ECX and the stack pointer and returns.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct Symbol;
struct uc_struct;

class X86Emulator {
public:
    static constexpr std::uint32_t kCodeBase = 0x401000;
    static constexpr std::uint32_t kDataBase = 0x500000;
    static constexpr std::uint32_t kStubBase = 0x600000;
    static constexpr std::uint32_t kCellBase = 0x610000;
    static constexpr std::uint32_t kStackTop = 0x7F0000;

    struct Fix {
        std::int32_t offset;  // in the code
        std::uint8_t kind;
        Symbol* target;
    };
    struct HelperCall {
        std::string name;
        std::uint32_t eax, edx, ecx, esp;
    };
    struct Regs {
        std::uint32_t eax = 0, edx = 0, ecx = 0, ebx = 0, esi = 0, edi = 0, ebp = 0;
    };

    X86Emulator();
    ~X86Emulator();
    X86Emulator(const X86Emulator&) = delete;
    X86Emulator& operator=(const X86Emulator&) = delete;

    // The code at kCodeBase; every fixup's target gets an address of its own.
    void Load(const std::vector<std::uint8_t>& code, const std::vector<Fix>& fixes);
    // The address a target symbol got (helpers: their stub; others: 64 bytes of data).
    std::uint32_t AddressOf(Symbol* target);
    // Gives a target its address before Load (the routine itself, whose fixups address its code).
    void Place(Symbol* target, std::uint32_t address) { addresses_[target] = address; }
    // Calls the code at its start with the registers given; the registers at its return. An error
    // of the emulator is reported in error.
    Regs Call(const Regs& in);
    // FS addresses a thread block at base (one data segment through a GDT of the machine's own).
    void SetFsBase(std::uint32_t base);
    void Write(std::uint32_t address, const void* data, std::size_t n);
    std::vector<std::uint8_t> Read(std::uint32_t address, std::size_t n);
    std::uint32_t Esp() const { return esp_; }

    // What a helper does, for the tests that need its effect (registers, flags, the stack pointer
    // and memory); the others only return.
    struct HelperState {
        std::uint32_t eax, edx, ecx, esp, eflags;
    };
    std::map<std::string, std::function<void(HelperState&)>> behaviours;

    std::vector<HelperCall> calls;
    std::string error;
    std::map<std::uint32_t, std::string> stubNames;  // by stub address

private:
    uc_struct* uc_ = nullptr;
    std::map<Symbol*, std::uint32_t> addresses_;
    std::uint32_t nextData_ = kDataBase;
    std::uint32_t nextStub_ = kStubBase;
    std::uint32_t nextCell_ = kCellBase;
    std::uint32_t esp_ = 0;
};
