#pragma once
// What the writers of initialised data need of the code emitter besides the section services:
// the small emission primitives, relocation records, the constant pool, real conversion, the
// scopes of a type's fields, the unit's list of generated data symbols, and the unit manager's
// answer whether a symbol is data imported from a package. Each hook may be null; the writer
// then emits nothing for it (or, for the queries, takes the plain answer beside it).

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

struct DataEmissionServices {
    void (*genByte)(std::uint8_t value);
    void (*genWord)(std::uint16_t value);
    void (*genLong)(std::uint32_t value);
    void (*genBlock)(const void* bytes, std::int32_t count);
    // Opens and closes the relocation record of a data symbol.
    void (*genFixStart)(Symbol* sym);
    void (*genFixEnd)();
    // Buffers a constant for the string pool; the offset a reference to it points at (null: 0).
    std::int32_t (*bufferConst)(Node* constant);
    // Writes the buffered constants at the current position and empties the buffer.
    void (*flushConst)();
    // Writes an extended value in a real type's format; non-zero on overflow (null: the value's
    // bytes are written as zeros, no overflow).
    int (*convertReal)(TypeRecord* realType, long double value, std::uint8_t* out);
    // The scope of a record's fields while its constant is read (null: none, index 0).
    std::int32_t (*openScope)(Symbol* owner, TypeRecord* type, std::int32_t value);
    void (*closeScope)(std::int32_t index);
    // Appends a written block to the unit's list of generated data symbols.
    void (*appendGeneratedDataSym)(Symbol* sym);
    // Whether the symbol is data (or a routine) imported from a package (null: no).
    int (*isPackageDataImport)(Symbol* sym);
};
extern DataEmissionServices dataEmission;
