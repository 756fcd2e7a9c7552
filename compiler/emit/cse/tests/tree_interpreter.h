#pragma once
// A test's interpreter of routine trees over integers, arrays, records and pointers, so that a body
// can be run before and after its preparation on the same inputs. Variables live in one byte
// memory; a pointer is an offset into it. A temporary binding defines its temporary where it is
// first run and reads it everywhere else. A routine call stands for the fixture's routines, which
// take one Integer var parameter x and do x := x * 3 + 1.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Node;
struct Symbol;

class TreeInterpreter {
public:
    // Every variable is laid out and filled from the seed.
    TreeInterpreter(const std::vector<Symbol*>& variables, std::uint32_t seed);
    // A deep copy of the kinds the interpreter runs (symbols shared), to keep a body as it was.
    static Node* Copy(Node* n);
    // False, with the reason, when the tree holds what the interpreter does not know.
    bool Run(Node* body);
    // The bytes of a variable.
    std::vector<std::uint8_t> Bytes(Symbol* variable);
    std::string error;
    std::vector<std::string> events;  // range-check failures, in order

private:
    std::uint32_t Addr(Node* n);
    std::uint32_t SymAddr(Symbol* s);
    std::int64_t Eval(Node* n);
    void Exec(Node* n);
    std::int64_t Load(std::uint32_t address, int size, bool isSigned);
    void StoreValue(std::uint32_t address, int size, std::int64_t value);
    void Fail(const std::string& why, Node* n);

    std::vector<std::uint8_t> memory;
    std::map<Symbol*, std::uint32_t> layout;
    std::map<Symbol*, Node*> definingBinding;
    std::uint32_t next = 16;
    long steps = 0;
    int breaking = 0;  // 1 break, 2 continue
    bool failed = false;
};
