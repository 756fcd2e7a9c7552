#pragma once
// What record and field-list parsing needs of the parsers and the layout engine above it: the
// member lists of records (methods, properties, class members and operators), their type
// initializers, and the layout's sizes and alignments. Each hook may be null; the stated stand-in
// then answers (for sizes and alignments, the layout engine).

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;

struct RecordServices {
    // Methods, properties, constructors, class members and class operators of a record, from the
    // current token with the given visibility, up to the first token that starts none. Null:
    // each such declaration is passed over to the ";" that ends it and its directives.
    void (*methodList)(TypeRecord* record, std::uint8_t visibility);
    // Stub type initializers of a record whose members are complete. Null: none.
    void (*makeStubTypeInitializers)(TypeRecord* record);
    // Whether a continuation of a record fragment extends the existing record (in the unit's
    // interface section and in main programs, libraries and packages). Null: it does.
    int (*fragmentExtendsInPlace)();

    // Rounds a complete record's size to its final alignment and stores the alignment code,
    // which it returns. Null: the layout engine's.
    std::uint8_t (*alignRecordSize)(TypeRecord* record);
    // The size of a type under generic arguments (null list: as declared). Null: the layout engine's.
    std::int32_t (*getTypeSize)(TypeRecord* type, TypeList* args);
    // Computes and stores the size and alignment of a closed generic instance. Null: the layout engine's.
    void (*updateTypeSize)(TypeRecord* type);
};
extern RecordServices recordServices;

// The hooks, or their stand-ins when null; RecordAlignOfSymbol is the layout engine's reading
// of a symbol's [Align] attribute (0 when it has none).
void RecordMethodList(TypeRecord* record, std::uint8_t visibility);
void RecordStubTypeInitializers(TypeRecord* record);
bool RecordFragmentExtendsInPlace();
std::uint8_t RecordAlignRecordSize(TypeRecord* record);
std::int32_t RecordTypeSize(TypeRecord* type, TypeList* args);
void RecordUpdateTypeSize(TypeRecord* type);
std::int32_t RecordAlignOfSymbol(Symbol* sym);

// The $A limit of a structured type recorded in its alignment-info byte (1 when packed).
std::int32_t AlignLimitOfInfo(std::uint8_t alignInfo);
