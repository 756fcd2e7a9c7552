#pragma once
// What the temporaries pass asks of the code generator about array constructors: the count of an
// element list's literals, whether the literals go into an initial-data block, and the tree that
// fills the array from that block. The x86 code generator fills them at its start; while they are
// empty every constructor keeps its element-wise need.

#include <cstdint>

struct Node;
struct TypeRecord;

struct ArrayConstructorInfo {
    std::uint8_t valid;
    std::int32_t elementSize;
    std::int32_t elementCount;
    std::int32_t literalCount;
    std::int32_t otherCount;
    std::int32_t literalBytes;
    std::int32_t otherBytes;
    std::int32_t othersBeforeFirstLiteral;
    std::int32_t elementsAfterLastLiteral;
    std::int32_t reserved;
};

struct ArrayConstructorServices {
    void (*countLiterals)(ArrayConstructorInfo* info, TypeRecord* elementType, Node* elements);
    int (*shouldUseInitialData)(const ArrayConstructorInfo* info);
    Node* (*buildInitialData)(TypeRecord* arrayType, TypeRecord* elementType, Node* elements);
};
extern ArrayConstructorServices arrayConstructorServices;
