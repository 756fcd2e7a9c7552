#pragma once
// The compiled-unit image: WrUnit turns a finished unit record into one self-contained byte image,
// RdUnit turns an image into a unit record in a zone of its own, or rejects it. The entries of
// single symbols, types, code and debug tables are read and written by the services below; this
// layer owns the container, the unit-level entries and the numbering that ties them together.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// Bits of WrUnit's section mask.
enum : std::uint32_t {
    kSectInterface = 0x1,
    kSectCode = 0x2,
    kSectFixups = 0x4,
    kSectLines = 0x8,
    kSectCorrespondence = 0x10,
    kSectScopes = 0x20,
    kSectReferences = 0x40,
    kSectVarLocations = 0x80,
    kSectSpecialSyms = 0x100,
    kSectSectionBlocks = 0x200,
    kSectLinkSymbols = 0x400,
    kSectCompState = 0x800,
    kSectUnitFile = 2047,  // unit and package files: everything but the compile-state block
    kSectAll = 0xFFFFFFFF,
};

// What other parts of the compiler contribute to an image. A missing writer of a non-empty part is
// an internal error; an entry whose reader is missing rejects the image.
struct UnitImageServices {
    // The unit's symbol list at declaration level 0 (every entry through WrSyncNewSymIndex).
    void (*writeSymbols)(UnitRecord* unit, Symbol* list);
    // The attribute list (tag 156) of a used-unit or module entry, when it has one to store.
    void (*writeAttributes)(const Symbol* sym);
    // One type entry for the type with that index.
    void (*writeType)(std::uint32_t index);
    // An entry whose tag this layer does not read (symbol, type, attribute and table entries):
    // true when it was read.
    bool (*readEntry)(UnitRecord* unit, std::uint8_t tag);
    // The interface version of a symbol, as import entries and module entries carry it.
    std::uint32_t (*symVersion)(const Symbol* sym);
    void (*setSymVersion)(Symbol* sym, std::uint32_t version);
    // The unit's instantiated generic types, one call each: the image lists them (tag 169) after
    // the parameter lists; a read image hands each back once its types are read.
    void (*forEachInstance)(UnitRecord* unit, void (*visit)(TypeRecord* type));
    void (*addInstance)(UnitRecord* unit, TypeRecord* type);
    // After an accepted read, first: what symbol entries left for the finished types.
    void (*finishRead)(UnitRecord* unit);
    // After an accepted read: origins of instantiated methods and owners of generic parameters.
    void (*restoreInstantiatedMethods)(UnitRecord* unit);
    void (*restoreGenericParamOwners)(UnitRecord* unit);
};
extern UnitImageServices unitImageServices;

// Returns the image in a buffer of the tracked heap; its length is the word at offset 4.
std::uint8_t* WrUnit(UnitRecord* unit, std::uint32_t sectionMask);
// Where an image comes from. One the compiler made itself holds together, and an inconsistency the
// reader meets there is an internal error; one from a file may be damaged in any way (a disk
// fault, another program, an attacker): whatever inconsistency the reader meets rejects it.
enum class ImageOrigin : std::uint8_t { kCompiler, kFile };

// A new unit record in a zone of its own, or null when the image is not accepted.
UnitRecord* RdUnit(const std::uint8_t* image, std::int32_t length, ImageOrigin origin = ImageOrigin::kCompiler);
// Serves the attribute coder's symbol and type references from the image numbering.
void InstallUnitImageCoder();
// Frees the index vectors and the list stack kept between images.
void UnitRdWrShutdown();

// Display names of a magic word for the loader's messages.
const char* CompilerArchitecture(std::uint32_t magic);
const char* CompilerPlatform(std::uint32_t magic);
