#pragma once
// Building blocks for the type-check and display-name tests: named types, routine types with
// parameter lists, and enumerations, on top of the lookup fixture's units.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "lookup_fixture.h"
#include "string_buffers.h"

struct TypeRecord;

class TypeCheckTest : public LookupTest {
protected:
    void SetUp() override;

    TypeRecord* IntegerType(const char* name);
    TypeRecord* Pointer(const char* name, TypeRecord* target);
    // A routine type; params are added with Param in declaration order.
    TypeRecord* Routine(std::uint32_t flags = 0, std::uint8_t callConv = 0, TypeRecord* result = nullptr);
    Symbol* Param(TypeRecord* routine, std::uint8_t kind, const char* name, TypeRecord* type, std::uint8_t flags);
    // An enumeration of the given literal names, declared under name.
    TypeRecord* Enum(const char* name, std::initializer_list<const char*> literals);
    // A static record of size bytes.
    TypeRecord* BigRecord(const char* name, std::int32_t size);
    // The text built by an appending operation.
    template <typename F>
    std::string Text(F append) {
        StrBufInit(&sb, &ExprAllocator);
        append(&sb);
        std::string s(sb.data);
        StrBufFree(&sb);
        return s;
    }
    UnitRecord* unitA = nullptr;
    StrBuf sb{};
};
