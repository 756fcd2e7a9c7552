#pragma once
// Test scaffolding for compiled-unit images: plain variable entries (tag 32) as the unit's symbol
// entries, interface versions kept beside the symbols, images written and read back from exact
// heap copies, a dump of what a unit record holds in the order its lists keep, and the independent
// walker that reads the same image.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "unit_fixture.h"
#include "unit_image.h"

struct Symbol;
struct TypeRecord;
struct UnitRecord;

using ImageBytes = std::vector<std::uint8_t>;

class UnitImageTest : public UnitsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A unit with its namespace name and stamps set; current.
    UnitRecord* MakeImageUnit(const char* name);
    // A variable in the unit's symbol list (interface when flags has 0x40).
    Symbol* AddVar(UnitRecord* unit, const char* name, std::uint8_t flags = 0, TypeRecord* type = nullptr);
    // A variable of a type imported from System, as a compiled unit's variables are: an image read
    // from a file is checked, and a variable without a type is damage there.
    Symbol* AddImportedTypeVar(UnitRecord* unit, const char* name, std::uint8_t flags = 0);
    // A used unit (first group unless it is added after MarkInterfaceUses) and its import entries.
    Symbol* AddUsed(UnitRecord* unit, const char* name);
    Symbol* AddImport(Symbol* owner, std::uint8_t kind, const char* name, std::uint32_t version);
    Symbol* AddModule(UnitRecord* unit, const char* name, bool delayed, std::uint32_t version);

    // Every image written is also read by the walker, which must find what the unit holds.
    ImageBytes Write(UnitRecord* unit, std::uint32_t mask = 2047);
    // Reads from a heap copy of exactly these bytes, as an image of the given origin; null when
    // rejected. Runs under the trap: the trap's result goes to trapResult.
    UnitRecord* Read(const ImageBytes& image, ImageOrigin origin = ImageOrigin::kCompiler);
    // Writes the unit and reads the image back (kept in image when asked); null, with a failure,
    // when either step fails.
    UnitRecord* RoundTrip(UnitRecord* unit, ImageBytes* image = nullptr);
    std::string Dump(const UnitRecord* unit);
    // Every truncation (its length word made to agree) is refused, and every byte after the header
    // changed once is refused or read, only ever stopping with internal error URW.
    void ExpectDamageRefused(const ImageBytes& good, unsigned seed);
    // The walker's lines for the image; false (with a skip or failure) when Python is missing.
    // With "--entries" the walker reads real symbol entries and the symbol tests' stand-in type
    // entries, and lists every symbol entry.
    bool Walk(const ImageBytes& image, std::string* out, const char* option = "");
    std::string LastText() const;

    int trapResult = 0;

public:
    static std::map<const Symbol*, std::uint32_t> versions;
    static std::set<const Symbol*> reEntries;  // written a second time under the re-entry flag
};

// Little-endian word at an offset of an image.
std::uint32_t ImageWord(const ImageBytes& image, std::size_t offset);
void SetImageWord(ImageBytes* image, std::size_t offset, std::uint32_t value);
