#pragma once
// A recording stand-in for the code emitter: installed into the section services and the data
// emission services for its lifetime (the previous hooks come back when it goes), it records
// the section pieces with their bytes, the relocations with their kinds and the addends stored
// in the data, the relocation records opened, the constants given to the pool and the
// resources made. It also stands in for the package emission hooks: the type and unit-name
// references (pointer-sized zeros in the data), the resource file and its resources. Positions
// are offsets in one buffer that every piece appends to.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data_emission_services.h"
#include "package_emission_services.h"
#include "section_services.h"
#include "symbol.h"

class RecordingEmitter {
public:
    struct Fixup {
        std::uint8_t kind;
        Symbol* target;
        std::int32_t position;  // in the buffer
        std::int32_t offset;    // within its piece
    };
    struct Piece {
        Symbol* sym;
        std::int32_t section;
        std::uint8_t alignCode;
        std::int32_t start;  // in the buffer
        std::vector<std::uint8_t> bytes;
        std::vector<Fixup> fixups;
        bool closed = false;
    };
    struct Resource {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };

    static constexpr std::int32_t kDataSection = 2;
    static constexpr std::int32_t kReadOnlySection = 4;

    RecordingEmitter()
        : savedSections_(sectionServices),
          savedData_(dataEmission),
          savedPackage_(packageEmissionServices),
          previous_(active) {
        active = this;
        sectionServices.genSegmentStart = [](Symbol* s, std::int32_t section, std::uint8_t align) {
            active->pieces.push_back({s, section, align, active->Position(), {}, {}, false});
            active->open_.push_back(active->pieces.size() - 1);
        };
        sectionServices.genSegmentEnd = [] {
            if (active->open_.empty()) {
                active->unbalanced = true;
                return;
            }
            active->pieces[active->open_.back()].closed = true;
            active->open_.pop_back();
        };
        sectionServices.bufferPosition = [] { return active->Position(); };
        sectionServices.genNilPointer = [] { active->Zeros(kPointerSize); };
        sectionServices.genIntPtr = [](std::int64_t v) { active->Little(static_cast<std::uint64_t>(v), kPointerSize); };
        sectionServices.genFixupAt = [](std::uint8_t kind, Symbol* target, std::int32_t at) {
            Fixup f{kind, target, at, 0};
            if (Piece* p = active->Current()) {
                f.offset = at - p->start;
                p->fixups.push_back(f);
            } else {
                active->stray.push_back(f);
            }
        };
        sectionServices.dataSection = kDataSection;
        sectionServices.readOnlySection = kReadOnlySection;
        dataEmission.genByte = [](std::uint8_t v) { active->Little(v, 1); };
        dataEmission.genWord = [](std::uint16_t v) { active->Little(v, 2); };
        dataEmission.genLong = [](std::uint32_t v) { active->Little(v, 4); };
        dataEmission.genBlock = [](const void* b, std::int32_t n) {
            auto* bytes = static_cast<const std::uint8_t*>(b);
            for (std::int32_t i = 0; i < n; ++i) active->Little(bytes[i], 1);
        };
        dataEmission.genFixStart = [](Symbol* s) { active->fixRecords.push_back(s); };
        dataEmission.genFixEnd = [] { ++active->fixRecordsClosed; };
        dataEmission.bufferConst = [](Node* c) {
            std::int32_t offset = active->poolSize;
            active->pooled.push_back(c);
            active->poolSize += 16;  // any distinct offsets do
            return offset;
        };
        dataEmission.flushConst = [] {
            active->Zeros(active->poolSize);
            active->poolSize = 0;
            ++active->poolFlushes;
        };
        dataEmission.appendGeneratedDataSym = [](Symbol* s) { active->generated.push_back(s); };
        dataEmission.isPackageDataImport = [](Symbol* s) {
            for (Symbol* i : active->packageImports)
                if (i == s) return 1;
            return 0;
        };
        packageEmissionServices = {};
        packageEmissionServices.genTypeRef = [](TypeRecord* t) {
            active->typeRefs.push_back(t);
            active->Zeros(kPointerSize);
        };
        packageEmissionServices.genTypeRefWeak = [](TypeRecord* t) {
            active->weakTypeRefs.push_back(t);
            active->Zeros(kPointerSize);
        };
        packageEmissionServices.genSymName = [](const char* unitName) {
            active->unitNames.push_back(unitName);
            active->Zeros(kPointerSize);
        };
        packageEmissionServices.createResFile = [](const char* name, const char* extension) -> void* {
            active->resFile = std::string(name) + extension;
            return active;
        };
        // A resource is known by its index plus one: the list may move as it grows.
        packageEmissionServices.makeResource = [](void*, int, const char* name) -> void* {
            active->resources.push_back({name, {}});
            return reinterpret_cast<void*>(active->resources.size());
        };
        packageEmissionServices.expandDataResource = [](void* resource, std::int32_t length,
                                                        const std::uint8_t* bytes) {
            std::vector<std::uint8_t>& to = active->resources[reinterpret_cast<std::size_t>(resource) - 1].bytes;
            to.insert(to.end(), bytes, bytes + length);
        };
        packageEmissionServices.closeResFile = [](void*) { ++active->resFilesClosed; };
    }
    ~RecordingEmitter() {
        sectionServices = savedSections_;
        dataEmission = savedData_;
        packageEmissionServices = savedPackage_;
        active = previous_;
    }
    RecordingEmitter(const RecordingEmitter&) = delete;
    RecordingEmitter& operator=(const RecordingEmitter&) = delete;

    // The piece of a symbol (the first one), or null.
    const Piece* Of(const Symbol* s) const {
        for (const Piece& p : pieces)
            if (p.sym == s) return &p;
        return nullptr;
    }
    // The resource of a name (the first one), or null.
    const Resource* ResourceNamed(const std::string& name) const {
        for (const Resource& r : resources)
            if (r.name == name) return &r;
        return nullptr;
    }
    // The addend stored at an offset of a piece: pointer-sized, sign-extended.
    static std::int64_t AddendAt(const Piece& p, std::int32_t offset) {
        std::uint64_t v = 0;
        std::memcpy(&v, p.bytes.data() + offset, kPointerSize);
        if (kPointerSize == 4) return static_cast<std::int32_t>(v);
        return static_cast<std::int64_t>(v);
    }

#ifdef QX_TARGET_X86
    static constexpr std::int32_t kPointerSize = 4;
#else
    static constexpr std::int32_t kPointerSize = 8;
#endif

    std::vector<Piece> pieces;
    std::vector<Fixup> stray;  // relocations written outside any piece
    std::vector<Symbol*> fixRecords;
    int fixRecordsClosed = 0;
    std::vector<Node*> pooled;
    std::int32_t poolSize = 0;
    int poolFlushes = 0;
    std::vector<Symbol*> generated;
    std::vector<Resource> resources;
    std::string resFile;  // name and extension of the resource file created
    int resFilesClosed = 0;
    std::vector<TypeRecord*> typeRefs;      // strong references to type information, in order
    std::vector<TypeRecord*> weakTypeRefs;  // weak ones
    std::vector<std::string> unitNames;     // unit-name references, in order
    std::vector<Symbol*> packageImports;    // symbols the unit manager calls package imports
    bool unbalanced = false;

    static inline RecordingEmitter* active = nullptr;

private:
    std::int32_t Position() const { return total_; }
    Piece* Current() { return open_.empty() ? nullptr : &pieces[open_.back()]; }
    void Little(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) Append(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Zeros(std::int32_t n) {
        for (std::int32_t i = 0; i < n; ++i) Append(0);
    }
    void Append(std::uint8_t b) {
        ++total_;
        if (Piece* p = Current())
            p->bytes.push_back(b);
        else
            strayBytes_.push_back(b);
    }

    SectionServices savedSections_;
    DataEmissionServices savedData_;
    PackageEmissionServices savedPackage_;
    RecordingEmitter* previous_;
    std::vector<std::size_t> open_;
    std::int32_t total_ = 0;
    std::vector<std::uint8_t> strayBytes_;
};
