#include "emulated_x87.h"

#include <cstring>

namespace {
constexpr std::uint64_t kX87CodeAt = 0x10000;
constexpr std::uint64_t kX87DataAt = 0x20000;
constexpr std::size_t kX87PageSize = 0x1000;
}  // namespace

EmulatedX87::EmulatedX87() {
    if (uc_open(UC_ARCH_X86, UC_MODE_64, &uc_) != UC_ERR_OK) {
        uc_ = nullptr;
        return;
    }
    ready_ = uc_mem_map(uc_, kX87CodeAt, kX87PageSize, UC_PROT_ALL) == UC_ERR_OK &&
             uc_mem_map(uc_, kX87DataAt, kX87PageSize, UC_PROT_ALL) == UC_ERR_OK;
}

EmulatedX87::~EmulatedX87() {
    if (uc_) uc_close(uc_);
}

bool EmulatedX87::Run(const std::uint8_t* code, std::size_t codeSize, std::uint8_t* data, std::size_t dataSize) {
    static const std::uint8_t kPrologue[] = {
        0xDB, 0xE3,  // fninit
        0xD9, 0x28,  // fldcw [rax]
    };
    constexpr std::uint16_t kControlWord = 0x037F;
    if (!ready_ || codeSize + sizeof kPrologue > kX87PageSize || dataSize < 2 || dataSize > kX87PageSize) return false;
    std::memcpy(data, &kControlWord, 2);
    if (uc_mem_write(uc_, kX87CodeAt, kPrologue, sizeof kPrologue) != UC_ERR_OK) return false;
    if (uc_mem_write(uc_, kX87CodeAt + sizeof kPrologue, code, codeSize) != UC_ERR_OK) return false;
    if (uc_mem_write(uc_, kX87DataAt, data, dataSize) != UC_ERR_OK) return false;
    std::uint64_t rax = kX87DataAt;
    uc_reg_write(uc_, UC_X86_REG_RAX, &rax);
    std::uint64_t end = kX87CodeAt + sizeof kPrologue + codeSize;
    if (uc_emu_start(uc_, kX87CodeAt, end, 0, 0) != UC_ERR_OK) return false;
    return uc_mem_read(uc_, kX87DataAt, data, dataSize) == UC_ERR_OK;
}
