// Mutation fuzzing of the body blob reader: valid blobs of the current layout and of the oldest
// ones are damaged at random (bits flipped, bytes set, counts set to edge values, cut, grown, bytes
// inserted or removed) and each result read from a heap block of its exact size. Built with
// AddressSanitizer, any read past a blob's end or other fault ends the run; a read must either
// stop with the internal error "I" or give a body whose references all lie inside their tables.
//
//   compiler_body_blob_fuzz [--count N] [--seed S]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "body_blobs.h"
#include "diagnostics.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_coder.h"
#include "unit_integers.h"

// The little of the compiler the reader needs: the unit zone as blocks freed after each input,
// and the two stops, which here leave the read by an exception.
struct Stopped {
    const char* tag;
};
namespace {
std::vector<void*> zoneBlocks;
}
void* UnitAlloc(std::int32_t len) {
    void* p = std::calloc(1, len > 0 ? static_cast<std::size_t>(len) : 1);
    zoneBlocks.push_back(p);
    return p;
}
void* UnitAllocZ(std::int32_t len) { return UnitAlloc(len); }
void* MemRealloc(void* p, std::size_t size) { return std::realloc(p, size ? size : 1); }
int MemFree(void* p) {
    std::free(p);
    return 0;
}
void InternalError(const char* tag, int) { throw Stopped{tag}; }
void Fatal(std::int32_t, ...) { throw Stopped{"F"}; }
PortableBody* AllocPortableBody() { return static_cast<PortableBody*>(UnitAlloc(sizeof(PortableBody))); }
void PBSetupSymRef(PortableBody* body, std::uint32_t count) {
    body->symCapacity = count;
    body->symRefEntries = static_cast<SymRefEntry*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(SymRefEntry) * count)));
}
void PBSetupSymFlagsTab(PortableBody* body, std::uint32_t count) {
    body->usageFlags = static_cast<std::int32_t*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(std::int32_t) * count)));
}
void PBSetupTypeRef(PortableBody* body, std::uint32_t count) {
    body->typeCapacity = count;
    body->typeRefs = static_cast<TypeRefEntry*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(TypeRefEntry) * count)));
}
// Typing the slots of the oldest layouts reads no bytes; its own checks are the compiler tests'.
void PBResolveOldLocalTypes(PortableBody*) {}

namespace {

alignas(Symbol) std::uint8_t symbolStore[4][sizeof(Symbol) + 8];
TypeRecord typeStore[2];

Symbol* SymbolAt(std::uint32_t i) { return i >= 1 && i <= 4 ? reinterpret_cast<Symbol*>(symbolStore[i - 1]) : nullptr; }
TypeRecord* TypeAt(std::uint32_t i) { return i >= 1 && i <= 2 ? &typeStore[i - 1] : nullptr; }

struct Bytes {
    std::vector<std::uint8_t> v;
    Bytes& U(std::uint32_t x) {
        std::uint8_t buf[kArithMaxIntBytes];
        v.insert(v.end(), buf, Arith_WrUnsigned(buf, x));
        return *this;
    }
    Bytes& S(std::int32_t x) {
        std::uint8_t buf[kArithMaxIntBytes];
        v.insert(v.end(), buf, Arith_WrSigned(buf, x));
        return *this;
    }
    Bytes& Raw(std::initializer_list<std::uint8_t> b) {
        v.insert(v.end(), b);
        return *this;
    }
};

// A current body with every kind of type slot, a used unit and parameter flags.
std::vector<std::uint8_t> CurrentSeed() {
    Bytes b;
    b.U(0).U(12).U(6).Raw({32, 0, 0, 0, 0, 5}).U(1).U(2).U(2).U(2).U(3).S(-1).U(1).U(3);
    b.U(10).U(4).U(2).Raw({0, 0, 0, 0, 3, 0, 0, 0});
    b.U(2).U(1).U(0).U(0).U(0).U(1);            // a local of type slot 1
    b.U(0).U(0).U(0).U(0).U(0).U(0);            // a temporary
    b.U(3).U(2).U(4).U(1).U(2).U(1).U(2).U(4);  // an outside method with two type arguments
    b.U(9).U(8);
    b.U(0).U(3).U(1).U(1).U(4).U(2).U(2).U(0).U(2).U(1);
    b.U(3).U(2).U(0).U(1).U(4).U(1).U(0).U(5).U(1).U(1).U(2).U(6).U(6).U(0).U(0).U(7).U(1).U(0);
    b.U(1).U(1).U(1).U(3);            // one used unit with one symbol
    b.U(2).U(3).U(6).U(0).U(4).U(0);  // parameter flags, the body kind and context
    return b.v;
}

// The unversioned layout: the blob length first, the old symbol entries, nothing after the used units.
std::vector<std::uint8_t> OldestSeed() {
    Bytes b;
    b.U(3).Raw({7, 8, 9}).U(1).U(2).U(3).U(0).S(-1).U(0).U(2).U(1).U(1).U(0);
    b.U(0).U(2).U(0).U(0).U(3).U(1);
    b.U(2).U(8).U(2).U(1);
    b.U(0);
    return b.v;
}

void Mutate(std::vector<std::uint8_t>* f, std::mt19937* rng) {
    auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>((*rng)() % n) : 0; };
    int steps = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < steps; ++i) {
        switch (pick(7)) {
            case 0:
                if (!f->empty()) (*f)[pick(f->size())] ^= static_cast<std::uint8_t>(1u << pick(8));
                break;
            case 1:
                if (!f->empty()) (*f)[pick(f->size())] = static_cast<std::uint8_t>(pick(3) == 0 ? 0 : (*rng)());
                break;
            case 2: {
                // A prefix-coded edge value over one byte: a count or length far beyond the blob.
                const std::uint32_t edges[] = {0, 1, 2, 12, 13, 255, 0x7FFFFFFF, 0xFFFFFFFF};
                std::uint8_t buf[kArithMaxIntBytes];
                std::uint8_t* end = Arith_WrUnsigned(buf, edges[pick(8)]);
                std::size_t at = pick(f->size() + 1);
                if (at < f->size()) f->erase(f->begin() + static_cast<std::ptrdiff_t>(at));
                f->insert(f->begin() + static_cast<std::ptrdiff_t>(at), buf, end);
                break;
            }
            case 3: f->resize(pick(f->size() + 1)); break;
            case 4: f->resize(f->size() + pick(16), static_cast<std::uint8_t>((*rng)())); break;
            case 5:
                f->insert(f->begin() + static_cast<std::ptrdiff_t>(pick(f->size() + 1)),
                          static_cast<std::uint8_t>((*rng)()));
                break;
            default:
                if (!f->empty()) f->erase(f->begin() + static_cast<std::ptrdiff_t>(pick(f->size())));
                break;
        }
    }
}

bool RefInside(const PortableBody* b, std::uint32_t ref) {
    return ref == 0 || (ref >> 1) < ((ref & 1) ? b->symCount : b->nodeCount);
}

// 1 read, 0 stopped with "I", -1 anything else.
int ReadOne(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    AttrCursor c;
    AttrReaderInit(&c, copy.get(), static_cast<std::int32_t>(bytes.size()), "U.xqu");
    int result = 1;
    try {
        PortableBody* b = ReadBodyBlob(&c, SymbolAt(1));
        if (b) {
            bool ok = b->localSymCount <= b->symCount && b->paramCount <= b->symCount &&
                      RefInside(b, static_cast<std::uint32_t>(b->rootRef)) && RefInside(b, b->resultRef) &&
                      b->blobLength >= 0 && c.pos <= c.size;
            for (std::uint32_t i = 0; ok && i < b->symCount; ++i) {
                const SymRefEntry& e = b->symRefEntries[i];
                ok = b->version < 2 || e.typeIndex < b->typeCount;
                for (std::uint32_t k = 0; ok && k < e.methodTypeArgCount; ++k) ok = e.methodTypeArgs[k] < b->typeCount;
            }
            if (!ok) result = -1;
        }
    } catch (const Stopped& s) {
        result = std::strcmp(s.tag, "I") == 0 ? 0 : -1;
    }
    for (void* p : zoneBlocks) std::free(p);
    zoneBlocks.clear();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    long count = 100000;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0) count = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }
    for (int i = 0; i < 4; ++i) {
        auto* s = reinterpret_cast<Symbol*>(symbolStore[i]);
        s->kind = static_cast<std::uint8_t>(i == 0 ? kSymProc : kSymVar);
        std::snprintf(s->name, 8, "S%d", i + 1);
    }
    unitCoderServices.symAt = SymbolAt;
    unitCoderServices.typeAt = TypeAt;
    const std::vector<std::uint8_t> seeds[] = {CurrentSeed(), OldestSeed()};
    for (const auto& s : seeds) {
        if (ReadOne(s) != 1) {
            std::fprintf(stderr, "a seed blob is not read\n");
            return 1;
        }
    }
    std::mt19937 rng(seed);
    long read = 0;
    for (long n = 0; n < count; ++n) {
        std::vector<std::uint8_t> f = seeds[n % 2];
        Mutate(&f, &rng);
        int r = ReadOne(f);
        if (r < 0) {
            std::fprintf(stderr, "input %ld (seed %u): not stopped with \"I\", or a reference outside its table\n", n,
                         seed);
            return 1;
        }
        read += r;
    }
    std::printf("%ld inputs, %ld read as bodies\n", count, read);
    return 0;
}
