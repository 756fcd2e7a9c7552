// The emulated debuggee of the call tests.

#include "unicorn_debuggee.h"

#include <unicorn/unicorn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// A read that would run past the end of the bytes gives a zero value instead of failing, so a
// truncated header shows up as zero fields that the caller's checks turn away. The copy through
// memcpy allows unaligned offsets.
template <class T>
T Field(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

constexpr std::uint64_t kPage = 0x1000;
// Rounds up to a whole page: 0x1001 becomes 0x2000, while 0 and 0x1000 stay as they are.
std::uint64_t PageUp(std::uint64_t n) { return (n + kPage - 1) & ~(kPage - 1); }

// The general registers in the order of the kernel's record and of unicorn's names.
struct RegPair {
    int uc;
    std::size_t offset;
};
// RSP and RIP are left out because callFunction works out the stack pointer itself and passes RIP
// as the start of emulation.
const RegPair kGprs[] = {
    {UC_X86_REG_RAX, offsetof(regs64, rax)}, {UC_X86_REG_RBX, offsetof(regs64, rbx)},
    {UC_X86_REG_RCX, offsetof(regs64, rcx)}, {UC_X86_REG_RDX, offsetof(regs64, rdx)},
    {UC_X86_REG_RSI, offsetof(regs64, rsi)}, {UC_X86_REG_RDI, offsetof(regs64, rdi)},
    {UC_X86_REG_R8, offsetof(regs64, r8)},   {UC_X86_REG_R9, offsetof(regs64, r9)},
    {UC_X86_REG_R10, offsetof(regs64, r10)}, {UC_X86_REG_R11, offsetof(regs64, r11)},
    {UC_X86_REG_R12, offsetof(regs64, r12)}, {UC_X86_REG_R13, offsetof(regs64, r13)},
    {UC_X86_REG_R14, offsetof(regs64, r14)}, {UC_X86_REG_R15, offsetof(regs64, r15)},
    {UC_X86_REG_RBP, offsetof(regs64, rbp)},
};
// XMM0 to XMM3 in the record: 16 bytes each.
constexpr std::size_t kXmmAt = 324;

}  // namespace

UnicornDebuggee::UnicornDebuggee(const char* library, const char* listing) {
    // The fake kernel's memory, large enough for the evaluation stack at its top.
    memory.assign(0x80000, 0);
    nextStack = memBase + memory.size() - 0x1000;
    std::ifstream file(library, std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    auto pe = Field<std::uint32_t>(image_, 0x3C);
    // The size test comes on top of Field's own bounds check, since a file too short to hold the
    // offset at 0x3C would give an offset of 0.
    if (image_.size() < 0x40 || Field<std::uint32_t>(image_, pe) != 0x4550) {
        problem_ = std::string("no PE image in ") + library;
        return;
    }
    auto sections = Field<std::uint16_t>(image_, pe + 6);
    auto optionalSize = Field<std::uint16_t>(image_, pe + 20);
    std::size_t optional = pe + 24;
    imageBase_ = Field<std::uint64_t>(image_, optional + 24);
    // Unicorn maps whole pages only, so the size is rounded up before the mapping and the section
    // checks use it.
    imageSize_ = PageUp(Field<std::uint32_t>(image_, optional + 56));
    std::uint64_t imageSize = imageSize_;
    if (uc_open(UC_ARCH_X86, UC_MODE_64, &uc_) != UC_ERR_OK) {
        problem_ = "no unicorn";
        uc_ = nullptr;
        return;
    }
    // The emulator works directly on the vector's storage, so the fake kernel and the emulated
    // code see each other's writes at once. The vector must not be resized while the mapping
    // exists, or the emulator would keep a stale pointer.
    if (uc_mem_map_ptr(uc_, memBase, memory.size(), UC_PROT_ALL, memory.data()) != UC_ERR_OK ||
        uc_mem_map(uc_, imageBase_, imageSize, UC_PROT_ALL) != UC_ERR_OK) {
        problem_ = "the memory cannot be mapped";
        return;
    }
    for (std::size_t i = 0, at = optional + optionalSize; i < sections; ++i, at += 40) {
        auto virtualSize = Field<std::uint32_t>(image_, at + 8);
        auto rva = Field<std::uint32_t>(image_, at + 12);
        auto rawSize = Field<std::uint32_t>(image_, at + 16);
        auto raw = Field<std::uint32_t>(image_, at + 20);
        // Copies the smaller of the two sizes, because raw data is padded for the file: raw 0x200
        // with virtual 0x1A4 copies 0x1A4 bytes. A virtual size of 0 means that the raw size
        // counts.
        std::uint32_t n = rawSize < virtualSize || virtualSize == 0 ? rawSize : virtualSize;
        // The sums are made in 64 bits so that a large offset plus a size cannot wrap around and
        // pass the check.
        if (raw + std::uint64_t{n} > image_.size() || rva + std::uint64_t{n} > imageSize) {
            problem_ = "a section lies outside the image";
            return;
        }
        if (n) uc_mem_write(uc_, imageBase_ + rva, image_.data() + raw, n);
    }
    std::ifstream names(listing);
    std::string line;
    while (std::getline(names, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // Lines with fewer than three fields, such as nm's undefined symbols without an address,
        // are skipped. A name listed twice keeps its last address.
        if (fields >> address >> kind >> name) symbols_[name] = std::stoull(address, nullptr, 16);
    }
    if (symbols_.empty()) problem_ = std::string("no symbols in ") + listing;
}

UnicornDebuggee::~UnicornDebuggee() {
    if (uc_) uc_close(uc_);
}

std::uint64_t UnicornDebuggee::Address(const std::string& name) const {
    auto it = symbols_.find(name);
    return it == symbols_.end() ? 0 : it->second;
}

// The map is walked in name order, so of several symbols at one address the alphabetically first
// is given.
std::string UnicornDebuggee::NameAt(std::uint64_t address) const {
    // Section names share their first symbol's address.
    for (const auto& [name, at] : symbols_)
        if (at == address && name[0] != '.') return name;
    return "?";
}

std::uint64_t UnicornDebuggee::Word(std::uint64_t address) {
    std::uint64_t word = 0;
    uc_mem_read(uc_, address, &word, 8);
    return word;
}

void UnicornDebuggee::PutWord(std::uint64_t address, std::uint64_t word) { uc_mem_write(uc_, address, &word, 8); }

// The range is half-open. Before an image is loaded the size is 0 and no address matches, so
// memory requests go to the fake kernel.
bool UnicornDebuggee::InLibrary(std::uint64_t address) const {
    return address >= imageBase_ && address < imageBase_ + PageUp(imageSize_);
}

unsigned UnicornDebuggee::getDebugMem(ADDRESS addr, void* buf, unsigned nb) {
    if (!InLibrary(addr)) return FakeKernel::getDebugMem(addr, buf, nb);
    return uc_mem_read(uc_, addr, buf, nb) == UC_ERR_OK ? nb : 0;
}

unsigned UnicornDebuggee::setDebugMem(ADDRESS addr, void* buf, unsigned nb) {
    if (!InLibrary(addr)) return FakeKernel::setDebugMem(addr, buf, nb);
    return uc_mem_write(uc_, addr, buf, nb) == UC_ERR_OK ? nb : 0;
}

int UnicornDebuggee::callFunction(ADDRESS addr) {
    // The base class sees the call first; when it answers 0, nothing is recorded or emulated.
    if (!FakeKernel::callFunction(addr)) return 0;
    regs64& r = regs.r64;
    std::vector<std::uint64_t> words;
    // The block is a count followed by that many words. A null RDI means no stack words, and the
    // call still gets an empty entry in blocks.
    if (r.rdi) {
        std::uint64_t count = Word(r.rdi);
        for (std::uint64_t i = 0; i < count && i < 1024; ++i) words.push_back(Word(r.rdi + 8 + 8 * i));
    }
    blocks.push_back(words);
    // Below every reservation, 16-aligned once the words, the home area and the return address
    // are pushed.
    std::uint64_t rsp = (nextStack - 0x400) & ~std::uint64_t{15};
    // Three words take 8 bytes of padding and 24 of data, which keeps a multiple of 16. The 40
    // bytes below then leave RSP 8 past such a multiple, as a CALL instruction does on entry.
    if (words.size() % 2) rsp -= 8;
    // The block's first word is pushed first and ends highest; its last word lies just above the
    // home area.
    for (std::uint64_t word : words) {
        rsp -= 8;
        PutWord(rsp, word);
    }
    rsp -= 32 + 8;
    PutWord(rsp, r.rbp);
    auto* record = reinterpret_cast<std::uint8_t*>(&r);
    for (const RegPair& g : kGprs) uc_reg_write(uc_, g.uc, record + g.offset);
    uc_reg_write(uc_, UC_X86_REG_RSP, &rsp);
    for (int i = 0; i < 4; ++i) uc_reg_write(uc_, UC_X86_REG_XMM0 + i, record + kXmmAt + 16 * i);
    if (uc_emu_start(uc_, r.rip, r.rbp, 0, instructionLimit) != UC_ERR_OK) return 0;
    // Reaching the instruction limit is no error to unicorn, so only the final RIP tells a routine
    // that returned from one that was cut off. In both failures the record keeps its input
    // registers.
    std::uint64_t pc = 0;
    uc_reg_read(uc_, UC_X86_REG_RIP, &pc);
    if (pc != r.rbp) return 0;
    for (const RegPair& g : kGprs) uc_reg_read(uc_, g.uc, record + g.offset);
    for (int i = 0; i < 4; ++i) uc_reg_read(uc_, UC_X86_REG_XMM0 + i, record + kXmmAt + 16 * i);
    return 1;
}
