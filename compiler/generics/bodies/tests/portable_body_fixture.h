#pragma once
// Recorded bodies over the units of the type-cloning tests (System, Other with TBox<T>, Main being
// compiled), with instances instantiated and their members made; and the body's unit-file form
// written and read in memory, symbols and types numbered by tables the writer fills and the reader
// is given, as the unit writer and reader number them.

#include <cstdint>
#include <vector>

#include "portable_bodies.h"
#include "type_clone_fixture.h"
#include "type_instantiation.h"

class PortableBodyTest : public TypeCloneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The instance of a generic for arguments, with its symbol, instantiated: the concrete type.
    static TypeRecord* Instance(TypeRecord* generic, std::initializer_list<TypeRecord*> args,
                                TypeRecord** instance = nullptr);
    // A member of a structured type by name.
    static Symbol* MemberNamed(TypeRecord* type, const char* name);
    // A symbol of a routine's scope: level 1.
    static Symbol* Local(std::uint8_t kind, const char* name, TypeRecord* type);
    // Appends a parameter to a routine type.
    static Symbol* AddParam(TypeRecord* routineType, std::uint8_t kind, const char* name, TypeRecord* type);
    // Makes Main current again, inside a routine body.
    void ResumeMain();
    // Texts of the messages so far.
    std::vector<std::string> Reports() const { return Texts(); }

    TypeInstantiationHooks savedHooks{};
    std::int8_t savedDecLevel = 0;
};

// The unit-file form of a body in memory.
class BodyFileImage {
public:
    // Writes the closed body's final tables; the symbols and types it names are numbered here.
    void Write(PortableBody* body);
    // Reads the body of owner back (as a unit reader would, into AllocPortableBody); a damaged image
    // stops the compile with "Bad file format" naming fileName.
    PortableBody* Read(const char* fileName, Symbol* owner = nullptr);

    std::vector<std::uint8_t> bytes;
    std::vector<Symbol*> symbols;  // index i + 1
    std::vector<TypeRecord*> types;
};

// Tests' numbering of symbols and types in a unit file: an item's number in its table (appended
// when new, 0 for none), and the item of a number (null when out of range).
template <typename T>
std::uint32_t NumberIn(std::vector<T*>* table, const T* item) {
    if (!item) return 0;
    for (std::size_t i = 0; i < table->size(); ++i)
        if ((*table)[i] == item) return static_cast<std::uint32_t>(i + 1);
    table->push_back(const_cast<T*>(item));
    return static_cast<std::uint32_t>(table->size());
}

template <typename T>
T* NumberedIn(const std::vector<T*>& table, std::uint32_t index) {
    return index >= 1 && index <= table.size() ? table[index - 1] : nullptr;
}
