// OMF object modules as pieces of the unit. The records are walked first; the segments are
// emitted afterwards, when the compilation has no errors, in the order of the segment index
// buckets (index & 0x3F, each bucket in order of creation).

#include "omf_objects.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "dependency_files.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "line_numbers.h"
#include "object_loading.h"
#include "object_segments.h"
#include "object_symbols.h"
#include "scanner_services.h"
#include "scanner_state.h"
#include "symbol.h"
#include "type_records.h"

namespace omf_reader {

constexpr std::int32_t kMsgSegment16 = ObjMsg(297);  // E2215
constexpr std::int32_t kMsgFixup16 = ObjMsg(185);    // E2103
constexpr int kLoBssFixup = 1;
constexpr std::size_t kMaxNames = 50;
constexpr std::int32_t kComdefIndexBase = 0x4000;
constexpr std::size_t kStagingBytes = 1024;
constexpr std::uint8_t kDepObjectModule = 3;
constexpr int kMaxIterationDepth = 16;

// Bytes of a segment from a data record; a gap's zeros have a length and no bytes.
struct Chunk {
    std::int64_t offset;
    std::int64_t length;
    std::vector<std::uint8_t> bytes;
};

struct Fixup {
    std::uint8_t kind;
    bool external;
    std::int32_t target;
    std::int64_t offset;
};

struct Segment {
    std::uint8_t kind = 0;
    bool used = false;
    std::int64_t size = 0;
    std::int64_t filled = 0;
    std::int32_t index = 0;
    std::int64_t alignment = 4;
    std::vector<ObjSymbolPlace> symbols;
    std::vector<Chunk> chunks;
    std::vector<Fixup> fixups;
};

// A record's body up to its checksum: every read is checked against its end.
class Body {
public:
    Body(const std::uint8_t* p, std::int64_t length) : p_(p), end_(p + length) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return p_ >= end_; }
    std::int64_t Left() const { return end_ - p_; }
    const std::uint8_t* Here() const { return p_; }
    std::uint32_t Byte() { return Take(1) ? p_[-1] : 0; }
    std::uint32_t Word() { return Take(2) ? static_cast<std::uint32_t>(p_[-2] | (p_[-1] << 8)) : 0; }
    std::uint32_t Long() {
        if (!Take(4)) return 0;
        return static_cast<std::uint32_t>(p_[-4]) | (static_cast<std::uint32_t>(p_[-3]) << 8) |
               (static_cast<std::uint32_t>(p_[-2]) << 16) | (static_cast<std::uint32_t>(p_[-1]) << 24);
    }
    std::uint32_t Offset(bool wide) { return wide ? Long() : Word(); }
    std::int32_t Index() {
        std::uint32_t first = Byte();
        if (!(first & 0x80)) return static_cast<std::int32_t>(first);
        return static_cast<std::int32_t>(((first & 0x7F) << 8) | Byte());
    }
    std::string Name() {
        std::uint32_t length = Byte();
        if (!Take(length)) return {};
        return std::string(reinterpret_cast<const char*>(p_ - length), length);
    }
    bool Take(std::int64_t n) {
        if (!ok_ || n > end_ - p_) {
            ok_ = false;
            return false;
        }
        p_ += n;
        return true;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool ok_ = true;
};

bool EndsWith(const char* name, std::size_t length, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    if (n > length) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[length - n + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != suffix[i]) return false;
    }
    return true;
}

class OmfReader {
public:
    OmfReader(const std::uint8_t* image, std::int64_t size) : image_(image), size_(size) { names_.emplace_back(""); }

    void Load() {
        Walk();
        FinishLines();
        if (errCnt == 0) Emit();
    }

private:
    void Bad() { Error(kObjMsgBadFormat, objName); }

    Segment* Find(std::int32_t index) {
        for (Segment& s : segments_)
            if (s.index == index) return &s;
        return nullptr;
    }

    void Walk() {
        std::int64_t at = 0;
        while (at < size_) {
            if (size_ - at < 3) {
                Bad();
                return;
            }
            std::uint8_t type = image_[at];
            std::int64_t length = image_[at + 1] | (image_[at + 2] << 8);
            if (length < 1 || length > size_ - at - 3) {
                Bad();
                return;
            }
            Body body(image_ + at + 3, length - 1);
            at += length + 3;
            if (!Record(type, body)) return;
        }
        // An image that ends without MODEND: what was read stands.
    }

    // False when the walk ends here.
    bool Record(std::uint8_t type, Body& b) {
        switch (type) {
            case 0x80:
                FinishLines();
                moduleName_ = b.Name();
                lineFile_ = 0;
                lineFileSet_ = false;
                break;
            case 0x88:
            case 0x9A: return true;
            case 0x8A:
            case 0x8B: return false;
            case 0x8C: ExtDef(b); break;
            case 0x90:
            case 0x91: PubDef(b, type == 0x91); break;
            case 0x94:
            case 0x95: LinNum(b, type == 0x95); break;
            case 0x96: LNames(b); break;
            case 0x98:
            case 0x99: SegDef(b, type == 0x99); break;
            case 0x9C: Error(kMsgFixup16, objName); return true;
            case 0x9D: Fixupp(b); break;
            case 0xA0:
            case 0xA1: LeData(b, type == 0xA1); break;
            case 0xA2:
            case 0xA3: LiData(b, type == 0xA3); break;
            case 0xB0: ComDef(b); break;
            default: Bad(); return false;
        }
        if (!b.Ok()) Bad();
        return true;
    }

    void ExtDef(Body& b) {
        while (!b.AtEnd()) {
            std::string name = b.Name();
            b.Index();
            if (!b.Ok()) return;
            externals_.push_back(ExtOmfSym(name.c_str()));
        }
    }

    void PubDef(Body& b, bool wide) {
        b.Index();
        current_ = b.Index();
        if (current_ == 0) b.Word();
        while (b.Ok() && !b.AtEnd()) {
            std::string name = b.Name();
            std::uint32_t offset = b.Offset(wide);
            b.Index();
            if (!b.Ok()) return;
            Symbol* symbol = DefOmfSym(name.c_str());
            if (!symbol) continue;
            symbol->value = offset;
            AddSymbol(symbol, offset);
        }
    }

    void LNames(Body& b) {
        while (b.Ok() && !b.AtEnd()) {
            std::string name = b.Name();
            if (!b.Ok()) return;
            if (names_.size() > kMaxNames) {
                Bad();
                return;
            }
            names_.push_back(std::move(name));
        }
    }

    void SegDef(Body& b, bool wide) {
        std::uint8_t attributes = static_cast<std::uint8_t>(b.Byte());
        if (!b.Ok()) return;
        // Reported, and the record is still read.
        if (!(attributes & 1)) Error(kMsgSegment16, objName);
        std::uint32_t length = b.Offset(wide);
        std::int32_t nameIndex = b.Index();
        if (!b.Ok()) return;
        if (nameIndex < 0 || static_cast<std::size_t>(nameIndex) >= names_.size()) {
            Bad();
            return;
        }
        const std::string& name = names_[static_cast<std::size_t>(nameIndex)];
        std::uint8_t kind = OmfSegmentKind(name.data(), name.size());
        if (!kind) return;
        Segment segment;
        segment.kind = kind;
        segment.size = length;
        // A block of the unit holds no more; such a segment keeps its number but takes no data.
        if (kind != kObjSegBss && segment.size > kObjMaxBlockSize) {
            Bad();
            segment.size = 0;
        }
        segment.alignment = OmfSegmentAlignment(attributes);
        segment.index = ++segdefCount_;
        segments_.push_back(std::move(segment));
    }

    void ComDef(Body& b) {
        b.Name();
        b.Byte();
        current_ = b.Index();
        std::uint32_t first = b.Byte();
        std::uint32_t length = first;
        if (first == 0x81)
            length = b.Word();
        else if (first == 0x84)
            length = b.Word() | (b.Byte() << 16);
        else if (first == 0x88)
            length = b.Long();
        if (!b.Ok()) return;
        ++comdefCount_;
        Segment* model = Find(current_);
        if (!model) return;
        Segment segment;
        segment.kind = model->kind;
        segment.alignment = model->alignment;
        segment.size = length;
        if (segment.kind != kObjSegBss && segment.size > kObjMaxBlockSize) {
            Bad();
            segment.size = 0;
        }
        segment.index = kComdefIndexBase + comdefCount_;
        segments_.push_back(std::move(segment));
    }

    // The gap rule of data records: data never goes back; a gap is zero-filled.
    // False when the gap runs past the segment (reported).
    bool DataStart(Segment& s, std::int64_t offset) {
        if (s.filled > offset) Bad();
        if (s.filled >= offset) return true;
        return AddChunk(s, {}, offset - s.filled);
    }

    // False (and E2045) when the bytes would run past the segment's length, or past what a block
    // of the unit holds (uninitialised data has no block, but no more data than that is taken).
    // Zeros are given by their length alone.
    bool AddChunk(Segment& s, std::vector<std::uint8_t> bytes, std::int64_t zeros = 0) {
        std::int64_t length = bytes.empty() ? zeros : static_cast<std::int64_t>(bytes.size());
        if (length > s.size - s.filled || s.filled + length > kObjMaxBlockSize) {
            Bad();
            return false;
        }
        s.used = true;
        std::int64_t at = s.filled;
        s.filled += length;
        s.chunks.push_back({at, length, std::move(bytes)});
        return true;
    }

    void LeData(Body& b, bool wide) {
        lastChunk_ = -1;
        current_ = b.Index();
        std::uint32_t offset = b.Offset(wide);
        if (!b.Ok()) return;
        Segment* s = Find(current_);
        if (!s) return;
        if (!DataStart(*s, offset)) return;
        std::vector<std::uint8_t> bytes(b.Here(), b.Here() + b.Left());
        lastSegment_ = s->index;
        if (AddChunk(*s, std::move(bytes))) lastChunk_ = static_cast<std::int64_t>(s->chunks.size()) - 1;
    }

    void LiData(Body& b, bool wide) {
        lastChunk_ = -1;
        current_ = b.Index();
        std::uint32_t offset = b.Offset(wide);
        if (!b.Ok()) return;
        Segment* s = Find(current_);
        if (!s) return;
        if (!DataStart(*s, offset)) return;
        std::vector<std::uint8_t> staging;
        bool fits = true;
        while (fits && !b.AtEnd()) fits = Iterate(b, wide, *s, staging, 0);
        if (fits && !staging.empty()) AddChunk(*s, std::move(staging));
    }

    // One iterated block; false when it cannot be read or its bytes run past the segment (both
    // reported).
    bool Iterate(Body& b, bool wide, Segment& s, std::vector<std::uint8_t>& staging, int depth) {
        std::int64_t repeat = wide ? static_cast<std::int32_t>(b.Long()) : static_cast<std::int64_t>(b.Word());
        std::uint32_t blocks = b.Word();
        // A block cut short is reported by the level that reads past it, once.
        if (!b.Ok()) return false;
        // Nesting beyond any sensible depth is damage, not data.
        if (depth > kMaxIterationDepth) {
            Bad();
            return false;
        }
        if (repeat <= 0) {
            Bad();
            // Expands to nothing; the next block follows this one's contents.
            return Skip(b, wide, blocks, depth);
        }
        Body end = b;
        for (std::int64_t r = 0; r < repeat; ++r) {
            std::int64_t before = s.filled + static_cast<std::int64_t>(staging.size());
            Body inner = b;
            if (blocks) {
                for (std::uint32_t i = 0; i < blocks; ++i) {
                    if (!Iterate(inner, wide, s, staging, depth + 1)) {
                        if (!inner.Ok()) Bad();
                        return false;
                    }
                }
            } else {
                std::uint32_t n = inner.Byte();
                const std::uint8_t* data = inner.Here();
                if (!inner.Take(n)) {
                    Bad();
                    return false;
                }
                for (std::uint32_t i = 0; i < n; ++i) {
                    if (s.filled + static_cast<std::int64_t>(staging.size()) >= s.size) {
                        Bad();
                        return false;
                    }
                    if (staging.size() == kStagingBytes) {
                        if (!AddChunk(s, std::move(staging))) return false;
                        staging.clear();
                    }
                    staging.push_back(data[i]);
                }
            }
            end = inner;
            // Repetitions of nothing add nothing: the rest need not be walked.
            if (s.filled + static_cast<std::int64_t>(staging.size()) == before) break;
        }
        b = end;
        return true;
    }

    bool Skip(Body& b, bool wide, std::uint32_t blocks, int depth) {
        if (blocks == 0) {
            b.Take(b.Byte());
            return b.Ok();
        }
        for (std::uint32_t i = 0; i < blocks && b.Ok(); ++i) {
            if (wide)
                b.Long();
            else
                b.Word();
            std::uint32_t inner = b.Word();
            if (depth > kMaxIterationDepth || !Skip(b, wide, inner, depth + 1)) return false;
        }
        return b.Ok();
    }

    void Fixupp(Body& b) {
        Segment* s = Find(current_);
        if (!s) return;
        if (lastChunk_ < 0 || lastSegment_ != s->index) {
            Bad();
            return;
        }
        const Chunk& chunk = s->chunks[static_cast<std::size_t>(lastChunk_)];
        while (b.Ok() && !b.AtEnd()) {
            std::uint32_t high = b.Byte();
            std::uint32_t locat = (high << 8) | b.Byte();
            if (!b.Ok()) return;
            if (!(high & 0x80) || ((locat >> 10) & 0xF) != 9) {
                Bad();
                return;
            }
            Fixup fixup{};
            fixup.kind = (locat & 0x4000) ? fixAbs32 : fixRel32;
            fixup.offset = chunk.offset + (locat & 0x3FF);
            std::uint32_t fixData = b.Byte();
            switch (fixData >> 4) {
                case 0: current_ = b.Index(); break;
                case 1: b.Index(); break;
                case 5: break;
                default: Bad(); return;
            }
            std::int32_t target = b.Index();
            if (!b.Ok()) return;
            switch (fixData & 0xF) {
                case 4: fixup.external = false; break;
                case 6:
                    fixup.external = true;
                    target -= comdefCount_;
                    break;
                default: Bad(); return;
            }
            fixup.target = target;
            // The field lies inside the data record it follows.
            if (fixup.offset + 4 > chunk.offset + chunk.length) {
                Bad();
                return;
            }
            AddFixup(*s, fixup);
        }
    }

    void AddSymbol(Symbol* symbol, std::int64_t offset) {
        Segment* s = Find(current_);
        if (!s) {
            Bad();
            return;
        }
        s->used = true;
        if (s->kind == kObjSegData || s->kind == kObjSegBss) {
            bool wasRoutine = symbol->kind == kSymProc || symbol->kind == kSymForwardProc;
            symbol->kind = s->kind == kObjSegData ? kSymTypedConst : kSymVar;
            if (wasRoutine) symbol->type = NewVoidType(0);
        }
        Place(s->symbols, ObjSymbolPlace{symbol, offset}, [](const ObjSymbolPlace& p) { return p.offset; });
    }

    void AddFixup(Segment& s, const Fixup& fixup) {
        s.used = true;
        if (!fixup.external) {
            Segment* target = Find(fixup.target);
            if (!target) {
                Bad();
                return;
            }
            target->used = true;
        }
        Place(s.fixups, fixup, [](const Fixup& f) { return f.offset; });
    }

    // By offset: at the front when not above the first, after the last when not below it, else
    // before the first that is not below it.
    template <typename T, typename Key>
    static void Place(std::vector<T>& list, const T& item, Key key) {
        std::int64_t k = key(item);
        if (list.empty() || k <= key(list.front())) {
            list.insert(list.begin(), item);
        } else if (k >= key(list.back())) {
            list.push_back(item);
        } else {
            auto it = list.begin();
            while (key(*it) < k) ++it;
            list.insert(it, item);
        }
    }

    // The layout order: the 64 index buckets in turn, each in order of creation.
    std::vector<Segment*> Ordered() {
        std::vector<Segment*> out;
        for (std::int32_t bucket = 0; bucket < 64; ++bucket)
            for (Segment& s : segments_)
                if ((s.index & 0x3F) == bucket) out.push_back(&s);
        return out;
    }

    void LinNum(Body& b, bool wide) {
        if (!TabStarted(objOutState.tabs[kTabLines])) return;
        if (!lineFileSet_) {
            lineFile_ = AttachDepFile(kDepObjectModule, 0, moduleName_.c_str());
            lineFileSet_ = true;
            highestLine_ = 0;
        }
        b.Index();
        current_ = b.Index();
        if (!b.Ok()) return;
        std::int64_t position = 0;
        for (Segment* s : Ordered()) {
            if (s->index == current_) break;
            position += s->size;
        }
        std::int32_t base = scannerState.line;
        while (b.Ok() && !b.AtEnd()) {
            auto line = static_cast<std::int16_t>(b.Word());
            std::int64_t offset = wide ? static_cast<std::int64_t>(b.Long())
                                       : static_cast<std::int64_t>(static_cast<std::int16_t>(b.Word()));
            if (!b.Ok()) return;
            if (line > highestLine_) highestLine_ = line;
            if (line == 0) continue;
            GenLineNumAt(base + line - 1, static_cast<std::int32_t>(CodeOffset() + position + offset));
        }
    }

    // The module's lines are a block of running lines of their own, mapped to the module's file.
    void FinishLines() {
        if (highestLine_ > 0) {
            ScannerState& s = scannerState;
            GenCorrEntry(1, highestLine_, lineFile_);
            s.line += highestLine_;
            s.lineAtBase = s.line;
        }
        highestLine_ = 0;
    }

    void Emit() {
        std::vector<Segment*> order = Ordered();
        for (Segment* s : order)
            if (s->used && (s->symbols.empty() || s->symbols.front().offset != 0))
                s->symbols.insert(s->symbols.begin(), ObjSymbolPlace{NewOmfSym(s->kind, "."), 0});
        for (Segment* s : order) {
            if (!s->used) continue;
            if (s->kind == kObjSegBss && !s->fixups.empty()) InternalError("LO", kLoBssFixup);
            std::vector<std::uint8_t> bytes;
            ObjSegment segment;
            segment.kind = s->kind;
            segment.alignment = s->alignment;
            segment.size = s->size;
            segment.symbols = s->symbols;
            std::vector<ObjFixup> fixups;
            if (s->kind != kObjSegBss) {
                bytes.assign(static_cast<std::size_t>(s->size), 0);
                for (const Chunk& c : s->chunks)
                    if (!c.bytes.empty()) std::memcpy(bytes.data() + c.offset, c.bytes.data(), c.bytes.size());
                segment.data = bytes.data();
                for (const Fixup& f : s->fixups) {
                    Symbol* target = nullptr;
                    if (f.external) {
                        if (f.target < 1 || static_cast<std::size_t>(f.target) > externals_.size()) {
                            Bad();
                            continue;
                        }
                        target = externals_[static_cast<std::size_t>(f.target) - 1];
                    } else {
                        Segment* t = Find(f.target);
                        if (!t) {
                            Bad();
                            continue;
                        }
                        target = t->symbols.front().symbol;
                    }
                    fixups.push_back(ObjFixup{f.offset, f.kind, target, 0, 4});
                }
            }
            EmitObjSegment(segment, fixups);
        }
    }

    const std::uint8_t* image_;
    std::int64_t size_;
    std::deque<Segment> segments_;
    std::vector<std::string> names_;
    std::vector<Symbol*> externals_;
    std::int32_t current_ = 0;
    std::int32_t segdefCount_ = 0;
    std::int32_t comdefCount_ = 0;
    std::int64_t lastChunk_ = -1;
    std::int32_t lastSegment_ = 0;
    std::string moduleName_;
    std::int32_t lineFile_ = 0;
    bool lineFileSet_ = false;
    std::int32_t highestLine_ = 0;
};

}  // namespace omf_reader

std::uint8_t OmfSegmentKind(const char* name, std::size_t length) {
    static const struct {
        const char* suffix;
        std::uint8_t kind;
    } kinds[] = {{"CODE", kObjSegCode},  {"CSEG", kObjSegCode}, {"_TEXT", kObjSegCode}, {"CONST", kObjSegData},
                 {"_DATA", kObjSegData}, {"DATA", kObjSegBss},  {"DSEG", kObjSegBss},   {"_BSS", kObjSegBss}};
    for (const auto& k : kinds)
        if (omf_reader::EndsWith(name, length, k.suffix)) return k.kind;
    return kObjSegNone;
}

std::int64_t OmfSegmentAlignment(std::uint8_t attributes) {
    static const std::int64_t alignments[8] = {4, 1, 2, 16, 256, 4, 4096, 4};
    return alignments[attributes >> 5];
}

void LoadOmfObject(const std::uint8_t* image, std::int64_t size) { omf_reader::OmfReader(image, size).Load(); }
