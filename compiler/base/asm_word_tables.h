// The word tables of the built-in assemblers: chained hash tables addressed by a one-byte hash of
// the name (the low byte of the sum of every character AND 0xDF), with names compared without
// regard to ASCII letter case. Entries are made once, when an assembler is first used, and live
// as long as the library.
#pragma once

#include <cstdint>

namespace AsmWords {

// True when a and b are equal without regard to ASCII letter case.
bool SameAsmName(const char* a, const char* b);

struct Symbol {
    explicit Symbol(const char* name);  // keeps its own copy of name and hashes it
    Symbol(const Symbol&) = delete;
    Symbol& operator=(const Symbol&) = delete;

    // The first entry of the chain from first whose name equals name, or null.
    template <class Record>
    static const Record* find(const Record* first, const char* name) {
        for (const Record* r = first; r; r = static_cast<const Record*>(r->next))
            if (SameAsmName(r->name, name)) return r;
        return nullptr;
    }

    std::uint8_t hash;
    const char* name;
    Symbol* next = nullptr;
};

struct TokenSym : Symbol {
    TokenSym(const char* name, std::uint8_t token, bool flag) : Symbol(name), token(token), flag(flag) {}
    std::uint8_t token;
    bool flag;  // a reserved word only where the mnemonic is expected (the prefix words)
};

struct Operator : Symbol {
    Operator(const char* name, std::int32_t id) : Symbol(name), id(id) {}
    std::int32_t id;  // the mnemonic identifier
};

template <class Record, unsigned N>
class SymbolTable {
public:
    constexpr SymbolTable() = default;
    ~SymbolTable() { clear(); }  // the records outlive the table: they belong to nobody
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // Links record in front of its chain, so of two equal names the newer is found.
    SymbolTable& add(Record* record) {
        Record*& head = heads_[record->hash % N];
        record->next = head;
        head = record;
        return *this;
    }
    const Record* find(const char* name, std::uint8_t hash) const {
        return Symbol::find<Record>(heads_[hash % N], name);
    }
    void clear() {
        for (Record*& head : heads_) head = nullptr;
    }
    bool empty() const {
        for (const Record* head : heads_)
            if (head) return false;
        return true;
    }
    const Record* bucket(unsigned i) const { return heads_[i]; }

private:
    Record* heads_[N] = {};
};

}  // namespace AsmWords
