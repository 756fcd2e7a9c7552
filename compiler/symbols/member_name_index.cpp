// The member name index: a few tables' indexes, the least recently used one made again for the
// next table.

#include "member_name_index.h"

#include <array>
#include <cstddef>
#include <unordered_map>

#include "symbol.h"
#include "type_records.h"

namespace {

// Below this many members a walk of the bucket is as quick as making the index.
constexpr std::uint16_t kMemberIndexFrom = 64;
// The slots are shared by all types: a fifth large table takes over the slot that was used longest
// ago.
constexpr int kMemberIndexTables = 4;
// Must agree with the mask 31 applied to hashes, and must not exceed the 32 bits of otherNames,
// which has one bit per bucket.
constexpr int kMemberBuckets = 32;

bool MemberNameAscii(const char* name) {
    for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p >= 0x80) return false;
    return true;
}

// ASCII names are equal for the buckets' comparison when their bytes differ by 0x20 at most.
struct MemberIndexNameHash {
    // Sets bit 0x20 in each byte so that names the comparison treats as equal hash alike: 'A'
    // (0x41) and 'a' (0x61) both enter as 0x61.
    std::size_t operator()(const char* name) const {
        std::size_t h = 14695981039346656037ull & static_cast<std::size_t>(-1);
        for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
            h = (h ^ (*p | 0x20u)) * static_cast<std::size_t>(1099511628211ull);
        return h;
    }
};
struct MemberIndexNameEqual {
    bool operator()(const char* a, const char* b) const {
        const auto* p = reinterpret_cast<const unsigned char*>(a);
        const auto* q = reinterpret_cast<const unsigned char*>(b);
        for (;; ++p, ++q) {
            // The end of either name is tested before the difference, because a terminator and a
            // space also differ by just 0x20 and would otherwise match.
            if (*p == 0 || *q == 0) return *p == *q;
            if ((*p ^ *q) != 0 && (*p ^ *q) != 0x20) return false;
        }
    }
};

// The map's keys point into the symbols' own names and are not copies, so those names must stay in
// place while the index holds them.
struct MemberIndexTable {
    Symbol* const* table = nullptr;
    std::uint64_t lastUse = 0;
    std::array<Symbol*, kMemberBuckets> lastMembers{};
    std::uint32_t otherNames = 0;  // buckets holding a name beyond ASCII
    // The first member of each name in its bucket; the key is that member's name.
    std::unordered_map<const char*, Symbol*, MemberIndexNameHash, MemberIndexNameEqual> first;
};

std::array<MemberIndexTable, kMemberIndexTables> memberIndexTables;
// Advanced at each use of an index. Slots never used keep 0 and are therefore taken before any
// used one.
std::uint64_t memberIndexClock = 0;

MemberIndexTable* HeldMemberIndex(Symbol* const* table) {
    // Empty slots hold a null table, so a null argument would otherwise match one of them.
    if (!table) return nullptr;
    for (MemberIndexTable& t : memberIndexTables)
        if (t.table == table) return &t;
    return nullptr;
}

void ClearMemberIndex(MemberIndexTable& t) {
    t.table = nullptr;
    t.lastMembers.fill(nullptr);
    t.otherNames = 0;
    t.first.clear();
}

// A name beyond ASCII is not entered; its bucket is flagged instead, and FindIndexedMember then
// refuses that whole bucket. With replace the new member becomes the first of its name, otherwise
// an earlier one stays.
void IndexMemberName(MemberIndexTable& t, Symbol* s, bool replace) {
    if (!MemberNameAscii(s->name)) {
        t.otherNames |= 1u << (s->hash & 31);
        return;
    }
    if (replace)
        t.first[s->name] = s;
    else
        t.first.emplace(s->name, s);
}

MemberIndexTable& MakeMemberIndex(Symbol* const* table) {
    MemberIndexTable* oldest = &memberIndexTables[0];
    for (MemberIndexTable& t : memberIndexTables)
        if (t.lastUse < oldest->lastUse) oldest = &t;
    ClearMemberIndex(*oldest);
    oldest->table = table;
    for (int b = 0; b < kMemberBuckets; ++b) {
        // Each bucket is walked in chain order, so the first member of a name is the one kept and
        // the last assignment leaves the end of the chain.
        for (Symbol* s = table[b]; s; s = s->hashNext) {
            IndexMemberName(*oldest, s, false);
            oldest->lastMembers[b] = s;
        }
    }
    return *oldest;
}

}  // namespace

// On success with no such name, first is null but endLink is still set. It is the last member's
// hashNext, or the table slot itself when the bucket is empty, so the caller can append through it
// either way.
bool FindIndexedMember(TypeRecord* type, std::uint8_t hash, const char* name, Symbol** first, Symbol*** endLink,
                       bool make) {
    Symbol** table = type->st.memberTable;
    MemberIndexTable* t = HeldMemberIndex(table);
    if (!t) {
        // The number of the member at the head of the list serves as the size test: 63 leaves the
        // table to the bucket walk, 64 makes an index.
        if (!make || !table || !type->st.members || type->st.members->memberNo < kMemberIndexFrom) return false;
        t = &MakeMemberIndex(table);
    }
    t->lastUse = ++memberIndexClock;
    int b = hash & 31;
    if ((t->otherNames & (1u << b)) || !MemberNameAscii(name)) return false;
    auto found = t->first.find(name);
    *first = found == t->first.end() || found->second->hash != hash ? nullptr : found->second;
    // Equal names have equal hashes; a name found with another hash is a fault the walk shows.
    if (found != t->first.end() && !*first) return false;
    *endLink = t->lastMembers[b] ? &t->lastMembers[b]->hashNext : &table[b];
    return true;
}

void NoteMemberAppended(const TypeRecord* type, Symbol* member) {
    MemberIndexTable* t = HeldMemberIndex(type->st.memberTable);
    if (!t) return;
    IndexMemberName(*t, member, false);
    t->lastMembers[member->hash & 31] = member;
}

// The new member now comes before any of the same name, so it replaces the entry. It is also the
// last member if nothing follows it, which means hashNext must be linked before this call.
void NoteMemberPrepended(const TypeRecord* type, Symbol* member) {
    MemberIndexTable* t = HeldMemberIndex(type->st.memberTable);
    if (!t) return;
    IndexMemberName(*t, member, true);
    if (!member->hashNext) t->lastMembers[member->hash & 31] = member;
}

void NoteMemberReplaced(const TypeRecord* type, Symbol* old, Symbol* replacement) {
    MemberIndexTable* t = HeldMemberIndex(type->st.memberTable);
    if (!t) return;
    // A different hash may mean a different bucket, and names beyond ASCII have no entries to
    // exchange, so the whole index is dropped rather than adjusted.
    if (!MemberNameAscii(old->name) || !MemberNameAscii(replacement->name) || old->hash != replacement->hash) {
        ForgetMemberIndex(type->st.memberTable);
        return;
    }
    auto found = t->first.find(old->name);
    if (found != t->first.end() && found->second == old) {
        // The entry is erased and added again, not just assigned, because the old key points to
        // the old symbol's name.
        t->first.erase(found);
        t->first.emplace(replacement->name, replacement);
    }
    if (t->lastMembers[old->hash & 31] == old) t->lastMembers[old->hash & 31] = replacement;
}

// Indexes are found by table address alone, so a new table at an old address would get the old
// answers unless it is forgotten here. A table without an index is no error.
void ForgetMemberIndex(Symbol* const* table) {
    if (MemberIndexTable* t = HeldMemberIndex(table)) ClearMemberIndex(*t);
}
