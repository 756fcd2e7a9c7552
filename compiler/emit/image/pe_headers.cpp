#include "pe_headers.h"

#include <cstring>

#include "diagnostics.h"
#include "linker_output.h"
#include "options.h"

namespace {
namespace pe_header_values {

constexpr int kPlatforms = 5;
const std::uint16_t pePlatformCPUType[kPlatforms] = {0x14C, 0x14C, 0x8664, 0x200, 0x14C};
// Bit 0x02: the platform's images are PE32+.
const std::uint8_t pePlatformFlags[kPlatforms] = {0, 0, 0x02, 0x02, 0};

constexpr std::uint32_t kStubSize = 128;
constexpr std::uint32_t kStubDigits = 80 + 34;  // the "32" of "Win32"

const std::uint8_t kStub[kStubSize] = {
    'M',  'Z',  0x50, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x0F, 0x00, 0xFF, 0xFF, 0x00, 0x00,  //
    0xB8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,  //
    0xBA, 0x10, 0x00, 0x0E, 0x1F, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21, 0x90, 0x90,  //
    'T',  'h',  'i',  's',  ' ',  'p',  'r',  'o',  'g',  'r',  'a',  'm',  ' ',  'm',  'u',  's',   //
    't',  ' ',  'b',  'e',  ' ',  'r',  'u',  'n',  ' ',  'u',  'n',  'd',  'e',  'r',  ' ',  'W',   //
    'i',  'n',  '3',  '2',  '\r', '\n', '$',  0x37, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

#ifndef QX_TARGET_X86
std::uint32_t Platform() {
    if (compOptions.platform >= kPlatforms) InternalError("L", kLPlatformOutOfRange);
    return compOptions.platform;
}
#endif

}  // namespace pe_header_values
}  // namespace

using namespace pe_header_values;

void PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
    PutU16(at, static_cast<std::uint16_t>(value));
    PutU16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t GetU16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t GetU32(const std::uint8_t* at) { return GetU16(at) | static_cast<std::uint32_t>(GetU16(at + 2)) << 16; }

bool PEPlus() {
#ifdef QX_TARGET_X86
    return false;
#else
    return (pePlatformFlags[Platform()] & 0x02) != 0;
#endif
}

void InitPEHeader(PEHeader* header, bool library) {
    std::uint8_t* h = header->bytes;
    std::memset(h, 0, sizeof header->bytes);
    h[0] = 'P';
    h[1] = 'E';
#ifdef QX_TARGET_X86
    const std::uint16_t machine = 0x14C;
    const bool plus = false;
    std::uint16_t characteristics = static_cast<std::uint16_t>(compOptions.peFlags | (library ? 0xA18E : 0x818E));
#else
    const std::uint16_t machine = pePlatformCPUType[Platform()];
    const bool plus = PEPlus();
    std::uint16_t characteristics =
        static_cast<std::uint16_t>(compOptions.peFlags | (machine == 0x14C ? 0x0102 : 0x0002));
    if (plus) characteristics |= 0x0022;
    if (library) characteristics |= kPEDll;
#endif
    PutU16(h + kPEMachine, machine);
    PutU32(h + kPETimeDateStamp, kPEPlaceholderTime);
    PutU16(h + kPESizeOfOptionalHeader, plus ? 0xF0 : 0xE0);
    PutU16(h + kPECharacteristics, characteristics);
    PutU16(h + kPEMagic, plus ? 0x20B : 0x10B);
    h[kPELinkerMajor] = machine == 0x14C ? 2 : 8;
    h[kPELinkerMinor] = machine == 0x14C ? 25 : 0;
    std::uint32_t base = compOptions.imageBase;
    if (base & 0xFFFF) {
        std::uint32_t rounded = base & ~0xFFFFu;
        Warn(kWarnImageBaseNot64k, base, rounded);
        compOptions.imageBase = rounded;
        base = rounded;
    }
    PutU32(h + kPEImageBase, base);
    PutU32(h + kPESectionAlignment, 0x1000);
    PutU32(h + kPEFileAlignment, 0x200);
    // The options keep each version as (minor, major); the header wants major first.
    PutU16(h + kPEOSVersion, compOptions.peOSVersion[1]);
    PutU16(h + kPEOSVersion + 2, compOptions.peOSVersion[0]);
    PutU16(h + kPEImageVersion, compOptions.peUserVersion[1]);
    PutU16(h + kPEImageVersion + 2, compOptions.peUserVersion[0]);
    PutU16(h + kPESubsystemVersion, compOptions.peSubsysVersion[1]);
    PutU16(h + kPESubsystemVersion + 2, compOptions.peSubsysVersion[0]);
    PutU16(h + kPESubsystem, compOptions.appType == 0 ? 3 : 2);
    PutU16(h + kPEDllCharacteristics, static_cast<std::uint16_t>(compOptions.peOptFlags));
    bool dll = (characteristics & kPEDll) != 0;
    PutU32(h + kPEStackReserve, dll ? 0 : compOptions.maxStackSize);
    PutU32(h + kPEStackCommit, dll ? 0 : compOptions.minStackSize);
    PutU32(h + kPEHeapReserve, 0x100000);
    PutU32(h + kPEHeapCommit, plus ? 0x2000 : 0x1000);
    PutU32(h + kPENumberOfRvaAndSizes, 16);
}

void ConvertToPE32Plus(const PEHeader& header, std::uint8_t* out) {
    const std::uint8_t* h = header.bytes;
    std::memcpy(out, h, kPEStackReserve);
    PutU32(out + kPEBaseOfData, GetU32(h + kPEImageBase));
    PutU32(out + kPEBaseOfData + 4, 0);
    const std::uint32_t sizes[4] = {kPEStackReserve, kPEStackCommit, kPEHeapReserve, kPEHeapCommit};
    for (int i = 0; i < 4; ++i) {
        PutU32(out + kPEStackReserve + 8 * i, GetU32(h + sizes[i]));
        PutU32(out + kPEStackReserve + 8 * i + 4, 0);
    }
    std::memcpy(out + kPEStackReserve + 32, h + kPELoaderFlags, kPE32HeaderSize - kPELoaderFlags);
}

void BuildStub(std::uint8_t* out, bool pePlus) {
    std::memcpy(out, kStub, kStubSize);
    PutU16(out + 24, 0x0040);
    PutU32(out + 60, kPEHeaderOffset);
#ifdef QX_TARGET_X86
    (void)pePlus;
#else
    bool digits32 = out[kStubDigits] == '3' && out[kStubDigits + 1] == '2';
    bool digits64 = out[kStubDigits] == '6' && out[kStubDigits + 1] == '4';
    if (!digits32 && !digits64) InternalError("L", kLStubDigits);
    out[kStubDigits] = pePlus ? '6' : '3';
    out[kStubDigits + 1] = pePlus ? '4' : '2';
#endif
}

std::uint32_t CreateStub(const char*) {
    BuildStub(AllocCode(kStubSize), PEPlus());
    ZeroFillTo(kPEHeaderOffset);
    return kPEHeaderOffset;
}

std::uint32_t PEHeaderSize() { return PEPlus() ? kPE32PlusHeaderSize : kPE32HeaderSize; }

void WritePEHeader(const PEHeader& header) {
    if (PEPlus()) {
        std::uint8_t plus[kPE32PlusHeaderSize];
        ConvertToPE32Plus(header, plus);
        WriteCode(plus, sizeof plus);
    } else {
        WriteCode(header.bytes, kPE32HeaderSize);
    }
}

void SetDataDirectory(PEHeader* header, int index, std::uint32_t rva, std::uint32_t size) {
    PutU32(header->bytes + kPEDataDirectories + 8 * index, rva);
    PutU32(header->bytes + kPEDataDirectories + 8 * index + 4, size);
}
