#pragma once
// Generic types built in code for the names and identity tests: unit Pairs declares the generic
// class TPair<K,V> and, inside it, the generic class TNode<X>; unit Main declares the classes
// TFoo, TBar and TBaz and is the unit being compiled.

#include <initializer_list>
#include <string>

#include "lookup_fixture.h"
#include "memory.h"
#include "string_buffers.h"

struct TypeList;
struct TypeRecord;

// A type-parameter symbol at position pos owned by owner, with a type of form TypeParam.
Symbol* MakeTestTypeParam(const char* name, TypeRecord* owner, std::uint16_t pos);

class GenericTest : public LookupTest {
protected:
    void SetUp() override;

    // A type-parameter symbol at position pos owned by owner, with a type of form TypeParam.
    Symbol* TypeParam(const char* name, TypeRecord* owner, std::uint16_t pos);
    // A symbol list of copies of the given parameters (their types shared), linked in order.
    static Symbol* ParamList(std::initializer_list<Symbol*> params);
    static TypeList* Args(std::initializer_list<TypeRecord*> types);
    // A generic routine type (a method) with one own parameter T at position pos.
    TypeRecord* GenericMethodType(std::uint16_t pos, Symbol** param);

    template <typename F>
    std::string Text(F append) {
        StrBuf sb;
        StrBufInit(&sb, &ExprAllocator);
        append(&sb);
        std::string s(sb.data, static_cast<std::size_t>(StrBufLength(&sb)));
        StrBufFree(&sb);
        return s;
    }

    UnitRecord* pairs = nullptr;
    UnitRecord* main = nullptr;
    TypeRecord* pair = nullptr;  // TPair<K,V>
    TypeRecord* node = nullptr;  // TPair<K,V>.TNode<X>
    Symbol* k = nullptr;
    Symbol* v = nullptr;
    Symbol* x = nullptr;
    TypeRecord* foo = nullptr;
    TypeRecord* bar = nullptr;
    TypeRecord* baz = nullptr;
};
