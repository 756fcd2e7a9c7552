// The standard names of System.

#include "std_name_entries.h"

#include <cfloat>
#include <cstring>

#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

// Enters the built-in types, aliases and constants as symbols, one after another, into the symbol
// table. Each entry passes through EnterStdName, and the helpers then fill in kind, flags, type
// and value. A type entered with EnterStdType takes that symbol as its own name, while an alias
// only points at a record named elsewhere. EnterStdNames runs the whole sequence, with the Ansi
// mode flag deciding which records Char, PChar and string get. The assertion matters to
// EnterStdFloatConst, which copies the raw bytes of a long double.
static_assert(LDBL_MANT_DIG == 64, "constants keep the 80-bit extended format");

constexpr std::uint32_t kStdNameEnterFlags = kEnterCheckDup | kEnterDefEntry | kEnterDoc;  // 11
constexpr std::uint8_t kStdConstFlags = 0x05;
constexpr std::int32_t kShortStringSize = 256;
constexpr std::int32_t kStdFloatBlock = 16;
// 80 bits make 10 bytes. sizeof(long double) can be larger through padding, so it would not serve
// as the copy length.
constexpr std::int32_t kStdFloatBytes = 10;

// The compiler's version as a double, widened to the extended format.
constexpr double kCompilerVersion = 32.0;

bool StdNamesInAnsiMode() { return (compOptions.featureFlags & kFeatureAnsiMode) != 0; }

// Leaves type->typeSym alone, which is what makes an alias: LongInt points at the Integer record,
// and that record still gives Integer as its name.
Symbol* EnterStdTypeSymbol(const char* name, TypeRecord* type) {
    Symbol* s = EnterStdName(name);
    s->kind = kSymType;
    s->flags = kSymFlagInterface;
    s->type = type;
    return s;
}

}  // namespace

Symbol* EnterStdName(const char* name) { return SymEnterEx(HashName(name), name, kStdNameEnterFlags); }

Symbol* EnterStdType(const char* name, TypeRecord* type) {
    Symbol* s = EnterStdTypeSymbol(name, type);
    // Set before the hook runs, so the generator gets a symbol whose type already names it.
    // Without a hook the type is entered all the same.
    type->typeSym = s;
    if (sectionServices.genTypeInfo) sectionServices.genTypeInfo(s);
    return s;
}

Symbol* EnterStdTypeAlias(const char* name, TypeRecord* type) { return EnterStdTypeSymbol(name, type); }

Symbol* EnterStdConst(const char* name, TypeRecord* type, std::uint32_t value) {
    Symbol* s = EnterStdName(name);
    s->kind = kSymConst;
    s->flags = kStdConstFlags;
    s->type = type;
    s->value = value;
    return s;
}

Symbol* EnterStdFloatConst(const char* name, TypeRecord* type, long double value) {
    Symbol* s = EnterStdConst(name, type, 0);
    void* block = HZAllocAlignedZ(unitZone, kStdFloatBlock);
    std::memcpy(block, &value, kStdFloatBytes);
    // For a float constant the value is the address of the block, not the number, so a reader must
    // go by the type before using it.
    s->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
    return s;
}

// Makes a new record on each call, so Real and Double stay different types although both are 8
// bytes of kRealDouble.
Symbol* CreateRealType(const char* name, std::int32_t size, std::uint8_t realKind, std::int16_t currency) {
    return EnterStdType(name, NewRealType(realKind, size, currency));
}

void EnterStdNames() {
    bool ansi = StdNamesInAnsiMode();
    TypeRecord* ansiChar = StdType(kStdAnsiChar);
    TypeRecord* wideChar = StdType(kStdWideChar);
    EnterStdType("Boolean", StdType(kStdBoolean));
    if (ansi) {
        EnterStdType("WideChar", wideChar);
        // The call that is not an alias decides the record's own name: here ansiChar is named
        // Char, in the other branch wideChar is.
        EnterStdType("Char", ansiChar);
        EnterStdTypeAlias("AnsiChar", ansiChar);
    } else {
        EnterStdType("AnsiChar", ansiChar);
        EnterStdType("Char", wideChar);
        EnterStdTypeAlias("WideChar", wideChar);
    }
    struct Ordinal {
        const char* name;
        int slot;
    };
    for (Ordinal o : {Ordinal{"ShortInt", kStdShortInt},
                      {"SmallInt", kStdSmallInt},
                      {"Integer", kStdInteger},
                      {"Byte", kStdByte},
                      {"Word", kStdWord},
                      {"Cardinal", kStdCardinal},
                      {"Pointer", kStdPointer}})
        EnterStdType(o.name, StdType(o.slot));
    EnterStdTypeAlias("LongInt", StdType(kStdInteger));
    EnterStdTypeAlias("LongWord", StdType(kStdCardinal));
    for (Ordinal o : {Ordinal{"Int64", kStdInt64},
                      {"UInt64", kStdUInt64},
                      {"NativeInt", kStdNativeInt},
                      {"NativeUInt", kStdNativeUInt}})
        EnterStdType(o.name, StdType(o.slot));
    CreateRealType("Single", 4, kRealSingle, 0);
    CreateRealType("Real48", 6, kReal48, 0);
    CreateRealType("Extended80", 10, kRealExtended, 0);
    EnterStdType("Extended", StdType(kStdExtended));
    CreateRealType("Double", 8, kRealDouble, 0);
    CreateRealType("Real", 8, kRealDouble, 0);
    CreateRealType("Comp", 8, kRealComp, 0);
    // Differs from Comp only in the last argument; size and kind are the same.
    CreateRealType("Currency", 8, kRealComp, 1);
    EnterStdType("ShortString", NewStringType(kShortStringSize));
    EnterStdType("Openstring", NewOpenString(ansiChar));
    EnterStdType("file", NewFileType(StdType(kStdUntyped)));
    Symbol* text = EnterStdType("Text", NewTextType());
    EnterStdTypeAlias("TextFile", text->type);
    Symbol* pAnsiChar = EnterStdType("PAnsiChar", NewPointerType(ansiChar, nullptr));
    Symbol* pWideChar = EnterStdType("PWideChar", NewPointerType(wideChar, nullptr));
    // Shares one of the two pointer records just made, so both must be entered before this line.
    EnterStdTypeAlias("PChar", ansi ? pAnsiChar->type : pWideChar->type);
    EnterStdType("ByteBool", NewWindowsBoolType(1, 254));
    EnterStdType("WordBool", NewWindowsBoolType(2, 248));
    EnterStdType("LongBool", NewWindowsBoolType(4, 80));
    if (ansi) {
        Symbol* str = EnterStdType("string", NewAnsiStringType());
        EnterStdTypeAlias("AnsiString", str->type);
        EnterStdType("WideString", NewWideStringType());
        EnterStdType("UnicodeString", NewUnicodeStringType());
    } else {
        Symbol* str = EnterStdType("string", NewUnicodeStringType());
        EnterStdTypeAlias("UnicodeString", str->type);
        EnterStdType("WideString", NewWideStringType());
        EnterStdType("AnsiString", NewAnsiStringType());
    }
    EnterStdType("Variant", NewVariantType(0));
    EnterStdType("OleVariant", NewVariantType(1));
    EnterStdConst("False", StdType(kStdBoolean), 0);
    EnterStdConst("True", StdType(kStdBoolean), 1);
    EnterStdConst("MaxInt", StdType(kStdInteger), 0x7FFFFFFFu);
    EnterStdConst("MaxLongInt", StdType(kStdInteger), 0x7FFFFFFFu);
    // 32.0 is a power of two, so widening it from double loses nothing.
    EnterStdFloatConst("CompilerVersion", StdType(kStdExtended), static_cast<long double>(kCompilerVersion));
    systemAChar = ansiChar;
    systemWChar = wideChar;
    systemChar = ansi ? ansiChar : wideChar;
}
