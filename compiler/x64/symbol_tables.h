// The assembler's two word tables: chained hash tables addressed by a one-byte hash of the name,
// compared without regard to ASCII letter case. Records are made once per process and never freed.
#pragma once

#include <cstdint>

namespace CHASM64 {

// The sum of every byte of name AND 0xDF (bit 5 cleared folds ASCII letters to upper case); callers
// use its low byte.
std::int32_t HashName(const char* name);

// True when a and b are equal without regard to ASCII letter case.
bool SameAsmName(const char* a, const char* b);

struct Symbol {
    explicit Symbol(const char* name);  // copies name and hashes it
    Symbol(const Symbol&) = delete;
    Symbol& operator=(const Symbol&) = delete;

    // The first record of the chain from first whose name equals name, or null.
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
    bool flag;  // a token only in instruction position (the prefix words)
};

struct Operator : Symbol {
    Operator(const char* name, std::int32_t id) : Symbol(name), id(id) {}
    std::int32_t id;
};

template <class Record, unsigned N>
class SymbolTable {
public:
    constexpr SymbolTable() = default;
    ~SymbolTable() { clear(); }  // the records outlive the table: they belong to nobody
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // Links record in front of its bucket, so of two equal names the newer is found.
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
    const Record* bucket(unsigned i) const { return heads_[i]; }

private:
    Record* heads_[N] = {};
};

// Mnemonics (all of the hash byte addresses 256 buckets) and register, keyword and directive words
// (the hash byte AND 0x7F addresses 128).
extern SymbolTable<Operator, 256u> operators;
extern SymbolTable<TokenSym, 128u> tokens;

}  // namespace CHASM64
