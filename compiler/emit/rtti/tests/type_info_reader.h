#pragma once
// A reader of run-time type information records as the compiled program's run-time library
// reads them, written from the record formats: it decodes the record of a type symbol from a
// compiled unit's code, fixups and link symbols into one line of text, every pointer shown with
// the symbol its fixup names.
//
// Pointers: "nil"; "@Name" (absolute, addend 0), "@Name+8"; "~@Name" (weak); "&Name" (the code
// address of type information, weak only under the weak-link option); a pointer-sized value
// without a fixup in hexadecimal ("#ff00000000000010"). Attribute blocks: "attr()" when empty,
// else "attr(@Type @Ctor [argument bytes in hex, a type argument's pointer in braces]; ...)". A procedure type's
// signature pointer, checked to point right after the record's attribute block, is "procSig=next".

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct UnitRecord;

class TypeInfoReader {
public:
    explicit TypeInfoReader(const UnitRecord* unit);
    // Whether the unit holds a record under the symbol name.
    bool Has(const std::string& name) const;
    // How many pieces the unit defines under the symbol name.
    int Definitions(const std::string& name) const;
    // The record decoded; a record that does not read as its format says gives a text beginning
    // with "error:".
    std::string Decode(const std::string& name);
    // A block of pointers under any symbol, each shown as the records show pointers.
    std::vector<std::string> Pointers(const std::string& name) const;
    // The section a record's piece lies in and the alignment code of the piece.
    std::string SectionOf(const std::string& name) const;
    int AlignCodeOf(const std::string& name) const;
    // The pointer at an offset of a record, shown as the records show pointers.
    std::string PointerAt(const std::string& name, std::uint32_t offset) const;
    // The record's bytes.
    std::vector<std::uint8_t> Bytes(const std::string& name) const;

private:
    struct Range {
        std::uint32_t first;
        std::uint32_t size;
        std::string section;
        int alignCode;
    };

    struct Tables {
        const std::uint8_t* code = nullptr;
        std::uint32_t codeSize = 0;
        // Fixups by code offset: kind and target name.
        std::map<std::uint32_t, std::pair<std::uint8_t, std::string>> fixups;
        std::map<std::string, Range> records;
        std::map<std::string, int> definitions;
    };
    static Tables Read(const UnitRecord* unit);
    Tables own_;
};
