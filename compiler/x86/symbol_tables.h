// The assembler's two word tables: chained hash tables addressed by a one-byte hash of the name,
// with names compared without regard to ASCII letter case. Entries are made once, when the
// assembler is first used, and live as long as the library.
#pragma once

#include <cstdint>

namespace CHASM {

// The sum of c AND 0xDF over the characters of name up to a NUL or a space, as one byte; clearing
// bit 5 folds lower-case letters onto upper case, so both cases hash alike.
std::uint8_t HashName(const char* name);

// True when a and b are equal without regard to ASCII letter case.
bool SameAsmWord(const char* a, const char* b);

struct Symbol {
    explicit Symbol(const char* name);  // keeps its own copy of name
    Symbol(const Symbol&) = delete;
    Symbol& operator=(const Symbol&) = delete;

    // The first entry of the chain from head whose name equals name, ignoring case; null at its end.
    template <class Entry>
    static const Entry* find(const Entry* head, const char* name) {
        for (const Entry* e = head; e; e = static_cast<const Entry*>(e->next))
            if (SameAsmWord(e->name, name)) return e;
        return nullptr;
    }

    std::uint8_t hash;
    const char* name;
    Symbol* next = nullptr;
};

struct TokenSym : Symbol {
    TokenSym(const char* name, std::uint8_t token, bool prefix) : Symbol(name), token(token), prefix(prefix) {}
    std::uint8_t token;
    std::uint8_t prefix;  // reserved only where the mnemonic is expected
};

struct Operator : Symbol {
    Operator(const char* name, std::int32_t id) : Symbol(name), id(id) {}
    std::int32_t id;  // the mnemonic identifier
};

template <class Entry, unsigned N>
class SymbolTable {
public:
    constexpr SymbolTable() = default;
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // Puts entry at the head of its chain.
    void add(Entry* entry) {
        Entry*& head = heads_[entry->hash % N];
        entry->next = head;
        head = entry;
    }
    const Entry* find(const char* name, std::uint8_t hash) const { return Symbol::find<Entry>(heads_[hash % N], name); }
    bool empty() const {
        for (const Entry* head : heads_)
            if (head) return false;
        return true;
    }

private:
    Entry* heads_[N] = {};
};

// Reserved words (128 chains by the hash modulo 128) and mnemonics (256 chains by the hash).
extern SymbolTable<TokenSym, 128> reserved_words;
extern SymbolTable<Operator, 256> mnemonics;

}  // namespace CHASM
