#pragma once
// The start of every image: the built-in DOS stub and, at file offset 256, the PE signature with the
// file and optional headers. The headers are kept in their 248-byte PE32 form; a PE32+ image gets
// them converted to the 264-byte form each time they are written.

#include <cstdint>

constexpr std::uint32_t kPEHeaderOffset = 256;
constexpr std::uint32_t kPE32HeaderSize = 248;
constexpr std::uint32_t kPE32PlusHeaderSize = 264;
constexpr std::uint32_t kPEPlaceholderTime = 0x2A425E19;

// Offsets in the PE32 form.
enum : std::uint32_t {
    kPEMachine = 4,
    kPENumberOfSections = 6,
    kPETimeDateStamp = 8,
    kPESizeOfOptionalHeader = 20,
    kPECharacteristics = 22,
    kPEMagic = 24,
    kPELinkerMajor = 26,
    kPELinkerMinor = 27,
    kPESizeOfCode = 28,
    kPESizeOfInitializedData = 32,
    kPESizeOfUninitializedData = 36,
    kPEEntryPoint = 40,
    kPEBaseOfCode = 44,
    kPEBaseOfData = 48,
    kPEImageBase = 52,
    kPESectionAlignment = 56,
    kPEFileAlignment = 60,
    kPEOSVersion = 64,
    kPEImageVersion = 68,
    kPESubsystemVersion = 72,
    kPESizeOfImage = 80,
    kPESizeOfHeaders = 84,
    kPESubsystem = 92,
    kPEDllCharacteristics = 94,
    kPEStackReserve = 96,
    kPEStackCommit = 100,
    kPEHeapReserve = 104,
    kPEHeapCommit = 108,
    kPELoaderFlags = 112,
    kPENumberOfRvaAndSizes = 116,
    kPEDataDirectories = 120,
};

// Data directories the image writer fills.
enum : int {
    kDirExport = 0,
    kDirImport = 1,
    kDirResource = 2,
    kDirException = 3,
    kDirBaseReloc = 5,
    kDirDebug = 6,
    kDirDescription = 7,
    kDirTls = 9,
    kDirIat = 12,
    kDirDelayImport = 13,
};

// File-header characteristics the writer tests.
constexpr std::uint16_t kPERelocsStripped = 0x0001;
constexpr std::uint16_t kPEDll = 0x2000;

// Internal errors (tag "L").
enum : int {
    kLPlatformOutOfRange = 1330,
    kLStubDigits = 1331,
};

// Message id of the image base warning (x1043, a warning row).
constexpr int kWarnImageBaseNot64k = 43;

struct PEHeader {
    std::uint8_t bytes[kPE32HeaderSize];
};

void PutU16(std::uint8_t* at, std::uint16_t value);
void PutU32(std::uint8_t* at, std::uint32_t value);
std::uint16_t GetU16(const std::uint8_t* at);
std::uint32_t GetU32(const std::uint8_t* at);

// Whether the platform of the options writes PE32+.
bool PEPlus();
// Fills the PE32 form from the options (the image base rounded down to 64 KB with warning x1043);
// library: the main source is a library or package.
void InitPEHeader(PEHeader* header, bool library);
// The 264-byte PE32+ form of the same values.
void ConvertToPE32Plus(const PEHeader& header, std::uint8_t* out);
// Writes the stub and zero-fills to the PE header's offset; 256. The path is not read.
std::uint32_t CreateStub(const char* stubPath);
// The 128 bytes of the stub as written for this image.
void BuildStub(std::uint8_t* out, bool pePlus);
// Writes the header in the image's form at the writer's position.
void WritePEHeader(const PEHeader& header);
// The size of the written form.
std::uint32_t PEHeaderSize();
void SetDataDirectory(PEHeader* header, int index, std::uint32_t rva, std::uint32_t size);
