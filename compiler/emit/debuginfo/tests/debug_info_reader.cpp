/*
 * Parses a finished debug information block into plain views and collects every departure from the
 * expected layout as text in problems, so a test can check content and form together. The
 * constructor checks header, trailer and directory, reads the names, and then hands each remaining
 * subsection to its reader. Symbol and type records are decoded by small textual specs that a
 * bounded cursor walks field by field. A record must use exactly the bytes its length claims,
 * which is what exposes a wrong or missing field. Most faults are noted and reading goes on; only
 * a bad header or directory stops it.
 */
#include "debug_info_reader.h"

#include <cstdio>
#include <sstream>

namespace {

// The fields of each record kind after its length and kind, transcribed from the format's
// tables. "gap" is the two unnamed bytes after a 16-bit field, absent in packed records; "num" a
// numeric leaf, "pnum" one followed by the pad word; "u32*" the rest as 32-bit values, "u32*=f"
// f of them, "u32*=f-1" one less, "u32*=f/8" f / 8 rounded up; "u32?f&16" present when field f
// has bit 16; "str" a length byte and text, "str?" one when bytes remain; "rest" the bytes left;
// "ranges*=f" f register ranges.
const std::map<std::uint16_t, const char*>& SymbolSpecs() {
    // Words are decoded from left to right, so a field that serves as a count or condition must
    // come before the word that refers to it.
    static const std::map<std::uint16_t, const char*> specs = {
        {0x0204,
         "parent:u32 end:u32 next:u32 length:u32 bodyStart:u32 bodyEnd:u32 offset:u32 segment:u16 zero:u16 "
         "type:u32 name:u32 zero2:u32 link:str?"},
        {0x0205,
         "parent:u32 end:u32 next:u32 length:u32 bodyStart:u32 bodyEnd:u32 offset:u32 segment:u16 zero:u16 "
         "type:u32 name:u32 zero2:u32 link:str?"},
        {0x0006, ""},
        {0x0230, "frame:u32"},
        {0x0200, "frame:u32 type:u32 name:u32 zero:u32"},
        {0x0002, "type:u32 register:u16 gap name:u32 zero:u32"},
        {0x0211, "count:u16 ranges*=count"},
        {0x0201, "offset:u32 segment:u16 zero:u16 type:u32 name:u32 zero2:u32"},
        {0x0202, "offset:u32 segment:u16 zero:u16 type:u32 name:u32 zero2:u32"},
        {0x0027, "type:u32 flags:u16 gap name:u32 zero:u32 value:rest"},
        {0x0004, "type:u32 flags:u16 gap name:u32 zero:u32"},
        {0x0208, "parent:u32 length:u32 start:u32 segment:u16 zero:u16 type:u32 name:u32 frame:u32"},
        {0x0020, "zero:u32 type:u32 name:u32 zero2:u32 offset:u32 segment:u32"},
        {0x0024, "names:u32*"},
        {0x0001, "machine:u8 language:u8 flags:u16 id:str"},
        {0x0025, "name:u32 zero:u32 count:u16 gap names:u32*=count"},
        {0x0026, "count:u16 gap name:u32 names:u32*=count-1"},
    };
    return specs;
}

const std::map<std::uint16_t, const char*>& TypeSpecs() {
    // Kept apart from the symbol kinds because the numbers overlap: 0x0201 is an argument list
    // here but an addressed symbol there. Kind 0x0204 is absent because DecodeType handles it as a
    // list of subrecords.
    static const std::map<std::uint16_t, const char*> specs = {
        {0x0201, "count:u16 gap args:u32*=count"},
        {0x0002, "attr:u16 gap target:u32 pad:u16"},
        {0x0031, "base:u32 name:u32 low:num high:num size:num"},
        {0x0007, "count:u16 gap underlying:u32 fields:u32 zero:u32 name:u32"},
        {0x0004, "count:u16 gap fields:u32 props:u16 gap zero1:u32 zero2:u32 zero3:u32 name:u32 size:num"},
        {0x0005, "count:u16 gap fields:u32 props:u16 gap zero1:u32 zero2:u32 zero3:u32 name:u32 size:num"},
        {0x000A, "count:u16 words:u32*=count/8"},
        {0x0207, "attr:u16 gap type:u32 zero:u32 vtoffset:u32?attr&16"},
        {0x0035, "type:u32 flags:u16 gap args:u32 index:u32 read:u32 write:u32"},
        {0x0038, "class:u32 shape:u32"},
        {0x0009, "result:u32 class:u32 self:u32 cc:u8 byte:u8 count:u16 args:u32 zero:u32"},
        {0x0008, "result:u32 cc:u8 zero:u8 count:u16 args:u32"},
        {0x0034, "result:u32 cc:u8 zero:u8 count:u16 args:u32"},
        {0x0030, "element:u32 name:u32 start:u16 size:u16"},
        {0x0032, "index:u32 element:u32 name:u32 size:num count:num"},
        {0x0033, "index:u32 element:u32 name:u32 size:num count:num"},
        {0x0036, "name:u32"},
        {0x0039, "name:u32"},
        {0x003A, "name:u32"},
        {0x0037, "name:u32"},
    };
    return specs;
}

const std::map<std::uint16_t, const char*>& SubrecordSpecs() {
    // Subrecords carry no length of their own, so these specs alone determine where the next one
    // starts. A leading gap is the one that follows the 16-bit kind.
    static const std::map<std::uint16_t, const char*> specs = {
        {0x0403, "attr:u16 name:u32 zero:u32 value:pnum"},
        {0x0400, "gap type:u32 attr:u16 zero:u16 pad:u16"},
        {0x0406, "gap type:u32 attr:u16 gap name:u32 zero:u32 offset:pnum"},
        {0x0407, "gap type:u32 attr:u16 gap name:u32 zero:u32"},
        {0x0408, "count:u16 list:u32 name:u32"},
        {0x040A, "gap type:u32 offset:num"},
    };
    return specs;
}

// Reads little-endian values from a window of the bytes and never steps past its end. Running
// short is remembered rather than raised, so a caller can decode a whole record and ask once at
// the end.
class Cursor {
public:
    Cursor(const std::vector<std::uint8_t>& b, std::uint32_t at, std::uint32_t end, bool packed)
        : b_(b), at_(at), end_(end), packed_(packed) {}
    bool Has(std::uint32_t n) const { return at_ + n <= end_; }
    std::uint32_t Take(int n) {
        // A read that does not fit yields 0 and moves to the end, which makes later reads fail too
        // and ends loops that test Has.
        if (!Has(static_cast<std::uint32_t>(n))) {
            short_ = true;
            at_ = end_;
            return 0;
        }
        std::uint32_t v = 0;
        // The lowest byte comes first: the bytes 34 12 give 0x1234.
        for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(b_[at_ + static_cast<std::uint32_t>(i)]) << (8 * i);
        at_ += static_cast<std::uint32_t>(n);
        return v;
    }
    void Gap() {
        // Unpacked records align the next 32-bit field with two filler bytes. Their content is not
        // checked.
        if (!packed_) Take(2);
    }
    // A numeric leaf; its bytes and whether it took the long form.
    std::int64_t Numeric(std::uint32_t* bytes, bool* isLong, std::string* problem) {
        std::uint32_t from = at_;
        std::uint32_t v = Take(2);
        *isLong = false;
        std::int64_t value = v;
        // A first word below 0x8000 is the value itself, so 5 takes 2 bytes. Otherwise the word
        // names a kind, and 0x8003 announces a signed 32-bit value: -1 takes 6 bytes packed and 8
        // with the gap. Another kind is reported but still read the same way.
        if (v >= 0x8000) {
            if (v != 0x8003) *problem = "numeric leaf of kind " + std::to_string(v);
            *isLong = true;
            Gap();
            value = static_cast<std::int32_t>(Take(4));
        }
        *bytes = at_ - from;
        return value;
    }
    std::uint32_t At() const { return at_; }
    std::uint32_t End() const { return end_; }
    bool Short() const { return short_; }

private:
    const std::vector<std::uint8_t>& b_;
    std::uint32_t at_;
    std::uint32_t end_;
    bool packed_;
    // Never cleared once set, so a later successful-looking position cannot hide an earlier short
    // read.
    bool short_ = false;
};

// Fills the view from one spec: scalars go to f under their names, 32-bit lists to list, register
// ranges to subs, text to text and leftover bytes to value. It does not check the record's length;
// the callers compare the cursor with the record's end afterwards.
void Decode(Cursor& c, const std::string& spec, const std::vector<std::uint8_t>& bytes, DebugRecordView* out,
            std::string* problem) {
    std::istringstream words(spec);
    std::string w;
    while (words >> w) {
        if (w == "gap") {
            c.Gap();
            continue;
        }
        std::string name = w.substr(0, w.find(':'));
        std::string type = w.substr(w.find(':') + 1);
        if (type == "u8" || type == "u16" || type == "u32") {
            out->f[name] = c.Take(type == "u8" ? 1 : type == "u16" ? 2 : 4);
        } else if (type == "num" || type == "pnum") {
            std::uint32_t n = 0;
            bool isLong = false;
            out->f[name] = c.Numeric(&n, &isLong, problem);
            // The encoded size is kept beside the value, so a test can tell a short leaf from a
            // long one.
            out->f[name + "_bytes"] = n;
            // A padded leaf must be followed by the word 0xF1F2, which is consumed whether or not
            // it matches.
            if (type == "pnum" && c.Take(2) != 0xF1F2) *problem = name + ": no pad word after the numeric leaf";
        } else if (type == "str" || type == "str?") {
            // An optional string may be missing altogether, which is the case when the record has
            // no bytes left. A present but empty one still has its length byte 0.
            if (type == "str?" && !c.Has(1)) continue;
            std::uint32_t n = c.Take(1);
            std::string text;
            for (std::uint32_t i = 0; i < n; ++i) text.push_back(static_cast<char>(c.Take(1)));
            out->text = text;
        } else if (type == "rest") {
            while (c.Has(1)) out->value.push_back(static_cast<std::uint8_t>(c.Take(1)));
        } else if (type.rfind("u32?", 0) == 0) {
            // For "u32?attr&16" the field is "attr" and the mask is decimal 16. Without that bit
            // the value takes no space and gets no entry in f.
            std::string field = type.substr(4, type.find('&') - 4);
            std::int64_t bit = std::stoll(type.substr(type.find('&') + 1));
            if (out->F(field) & bit) out->f[name] = c.Take(4);
        } else if (type.rfind("ranges*=", 0) == 0) {
            std::int64_t n = out->F(type.substr(8));
            for (std::int64_t i = 0; i < n; ++i) {
                // Each range takes 10 bytes, with no gap after its 16-bit register even in
                // unpacked records.
                DebugRecordView r;
                r.f["position"] = c.Take(4);
                r.f["length"] = c.Take(4);
                r.f["register"] = c.Take(2);
                out->subs.push_back(r);
            }
        } else if (type == "u32*") {
            while (c.Has(4)) out->list.push_back(c.Take(4));
        } else if (type.rfind("u32*=", 0) == 0) {
            std::string rule = type.substr(5);
            std::int64_t n;
            // The count includes the separate name before the list, so a count of 3 leaves 2
            // entries. A count of 0 gives -1 and the loop does not run.
            if (rule.size() > 2 && rule.compare(rule.size() - 2, 2, "-1") == 0)
                n = out->F(rule.substr(0, rule.size() - 2)) - 1;
            else if (rule.size() > 2 && rule.compare(rule.size() - 2, 2, "/8") == 0)
                n = (out->F(rule.substr(0, rule.size() - 2)) + 7) / 8;
            else
                n = out->F(rule);
            for (std::int64_t i = 0; i < n; ++i) out->list.push_back(c.Take(4));
        }
    }
    (void)bytes;
}

}  // namespace

bool DebugInfoReader::DecodeSymbol(const std::vector<std::uint8_t>& bytes, std::uint32_t at, bool packed,
                                   DebugRecordView* out, std::string* problem) {
    // The length word does not count itself but does count the kind, so a record covers 2 + length
    // bytes and no length below 2 is possible.
    Cursor head(bytes, at, static_cast<std::uint32_t>(bytes.size()), packed);
    out->offset = at;
    out->length = static_cast<std::uint16_t>(head.Take(2));
    out->kind = static_cast<std::uint16_t>(head.Take(2));
    if (head.Short() || out->length < 2 || at + 2 + out->length > bytes.size()) {
        *problem = "symbol record at " + std::to_string(at) + " runs past its subsection";
        return false;
    }
    auto spec = SymbolSpecs().find(out->kind);
    if (spec == SymbolSpecs().end()) {
        *problem = "symbol record of unknown kind " + std::to_string(out->kind);
        return false;
    }
    // The fields begin after length and kind and stop at the record's own end, so a wrong spec
    // cannot read into the next record.
    Cursor c(bytes, at + 4, at + 2 + out->length, packed);
    Decode(c, spec->second, bytes, out, problem);
    // Both too few and too many bytes are errors. Kind 0x0230 has one 32-bit field, so its length
    // must be 2 + 4 = 6.
    if (c.Short() || c.At() != c.End()) {
        *problem = "symbol record of kind " + std::to_string(out->kind) + " at " + std::to_string(at) +
                   ": its fields take " + std::to_string(c.At() - at - 2) + " bytes, its length says " +
                   std::to_string(out->length);
        return false;
    }
    // Decode reports bad leaves and pad words only through the string, so the caller must pass an
    // empty one for each record.
    return problem->empty();
}

bool DebugInfoReader::DecodeType(const std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t limit,
                                 bool packed, DebugRecordView* out, std::string* problem) {
    // The head is bounded by limit, the end of the area that holds the type records, rather than
    // by the vector.
    Cursor head(bytes, at, limit, packed);
    out->offset = at;
    out->length = static_cast<std::uint16_t>(head.Take(2));
    out->kind = static_cast<std::uint16_t>(head.Take(2));
    if (head.Short() || out->length < 2 || at + 2 + out->length > limit) {
        *problem = "type record at " + std::to_string(at) + " runs past its subsection";
        return false;
    }
    std::uint32_t end = at + 2 + out->length;
    Cursor c(bytes, at + 4, end, packed);
    if (out->kind == 0x0204) {
        // Subrecords follow one another until fewer than 2 bytes remain. A single byte left over
        // fails the check of the end below.
        while (c.Has(2)) {
            DebugRecordView sub;
            sub.offset = c.At();
            sub.kind = static_cast<std::uint16_t>(c.Take(2));
            auto spec = SubrecordSpecs().find(sub.kind);
            if (spec == SubrecordSpecs().end()) {
                *problem = "subrecord of unknown kind " + std::to_string(sub.kind);
                // Without a known spec the size of this subrecord is unknown, so the rest of the
                // list cannot be found.
                return false;
            }
            Decode(c, spec->second, bytes, &sub, problem);
            out->subs.push_back(sub);
        }
    } else {
        auto spec = TypeSpecs().find(out->kind);
        if (spec == TypeSpecs().end()) {
            *problem = "type record of unknown kind " + std::to_string(out->kind);
            return false;
        }
        Decode(c, spec->second, bytes, out, problem);
    }
    if (c.Short() || c.At() != end) {
        *problem = "type record of kind " + std::to_string(out->kind) + " at " + std::to_string(at) +
                   ": its fields do not fill its length " + std::to_string(out->length);
        return false;
    }
    return problem->empty();
}

std::uint32_t DebugInfoReader::U(std::uint32_t at, int n) const {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        if (at + static_cast<std::uint32_t>(i) < bytes_.size())
            v |= static_cast<std::uint32_t>(bytes_[at + static_cast<std::uint32_t>(i)]) << (8 * i);
    return v;
}

std::string DebugInfoReader::Name(std::int64_t index) const {
    // Name indices count from 1. Index 0 or one past the table yields a visible placeholder such
    // as "<name 0>", so the mistake shows up in a test's output.
    if (index < 1 || index > static_cast<std::int64_t>(names.size())) return "<name " + std::to_string(index) + ">";
    return names[static_cast<std::size_t>(index - 1)];
}

const DebugRecordView* DebugInfoReader::Type(std::int64_t index) const {
    // Records in the block are numbered from 0x1000, so 0x1002 is types[2]. Lower indices have no
    // record here and give null, as do those past the table.
    if (index < 0x1000 || index - 0x1000 >= static_cast<std::int64_t>(types.size())) return nullptr;
    return &types[static_cast<std::size_t>(index - 0x1000)];
}

DebugInfoReader::DebugInfoReader(const std::string& block, bool packed)
    : bytes_(block.begin(), block.end()), packed_(packed) {
    auto size = static_cast<std::uint32_t>(bytes_.size());
    // Eight bytes of header and eight of trailer are the least a block can have. Nothing can be
    // located without them, so reading ends here.
    if (size < 16 || block.compare(0, 4, "FB09") != 0) {
        problems.push_back("no FB09 header");
        return;
    }
    if (block.compare(size - 8, 4, "FB09") != 0) problems.push_back("no FB09 trailer");
    // The last 4 bytes repeat the length of the whole block, counted from its first byte through
    // the trailer.
    trailerLength = U(size - 4, 4);
    if (trailerLength != size) problems.push_back("the trailer says " + std::to_string(trailerLength) + " bytes");
    directoryOffset = U(4, 4);
    std::uint32_t d = directoryOffset;
    // The directory starts with its own header size 16 and entry size 12, then the entry count and
    // two words that must be zero.
    if (d + 16 > size || U(d, 2) != 16 || U(d + 2, 2) != 12 || U(d + 8, 4) != 0 || U(d + 12, 4) != 0) {
        problems.push_back("no directory header at " + std::to_string(d));
        return;
    }
    std::uint32_t count = U(d + 4, 4);
    // With 5 entries the directory takes 16 + 60 = 76 bytes, and the 8-byte trailer must follow at
    // once.
    if (d + 16 + 12 * count + 8 != size) problems.push_back("the directory does not end where the trailer starts");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t e = d + 16 + 12 * i;
        // The last member, actual, starts out as the directory's size and is corrected below for
        // modules.
        DebugSubsectionView s{static_cast<std::uint16_t>(U(e, 2)), static_cast<std::uint16_t>(U(e + 2, 2)), U(e + 4, 4),
                              U(e + 8, 4), U(e + 8, 4)};
        // Modules are exempt because their directory size is a fixed 76, which can exceed what
        // they really occupy.
        if (s.offset + s.size > d && s.kind != 0x0120) problems.push_back("subsection past the directory");
        subsections.push_back(s);
    }
    // Names first: every other subsection names its symbols by them.
    for (const DebugSubsectionView& s : subsections)
        if (s.kind == 0x0130) ReadNames(s);
    for (DebugSubsectionView& s : subsections) {
        switch (s.kind) {
            case 0x0120:
                ReadModule(s);
                // The real size follows from the segments just read: 2 segments give 28 + 24 = 52
                // bytes, while the directory says 76, the size for 4. The adjacency check below
                // needs the real one.
                s.actual = 28 + 12 * static_cast<std::uint32_t>(modules.back().segments.size());
                if (s.size != 76) problems.push_back("a module's directory entry gives " + std::to_string(s.size));
                break;
            case 0x0127: ReadLines(s); break;
            case 0x0125: ReadSymbols(s); break;
            case 0x0129: ReadGlobals(s); break;
            case 0x012B: ReadTypes(s); break;
            // Already read in the pass above.
            case 0x0130: break;
            default: problems.push_back("subsection of unknown kind " + std::to_string(s.kind));
        }
    }
    // Subsections must lie back to back from the end of the 8-byte header, in directory order.
    // This runs after the reading loop because it needs the corrected module sizes.
    std::uint32_t expected = 8;
    for (const DebugSubsectionView& s : subsections) {
        if (s.offset != expected)
            problems.push_back("subsection " + std::to_string(s.kind) + " at " + std::to_string(s.offset) +
                               ", not right after the one before (" + std::to_string(expected) + ")");
        expected = s.offset + s.actual;
    }
    // The end of the last subsection must also be the start of the directory.
    if (expected != directoryOffset) problems.push_back("a gap before the directory");
}

void DebugInfoReader::ReadModule(const DebugSubsectionView& s) {
    DebugModuleView m;
    m.overlay = static_cast<std::uint16_t>(U(s.offset, 2));
    m.library = static_cast<std::uint16_t>(U(s.offset + 2, 2));
    // The number of 12-byte segment entries that follow the 28 fixed bytes.
    std::uint32_t n = U(s.offset + 4, 2);
    m.style = static_cast<std::uint16_t>(U(s.offset + 6, 2));
    m.name = Name(U(s.offset + 8, 4));
    for (std::uint32_t i = 12; i < 28; ++i)
        if (U(s.offset + i, 1)) problems.push_back("module reserved bytes not zero");
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t e = s.offset + 28 + 12 * i;
        m.segments.push_back(
            {static_cast<std::uint16_t>(U(e, 2)), static_cast<std::uint16_t>(U(e + 2, 2)), U(e + 4, 4), U(e + 8, 4)});
    }
    // A module's number must be its position counted from 1, since symbols and lines refer to
    // modules by that number. The test comes before the push, so the first module is compared with
    // 1.
    if (s.module != modules.size() + 1) problems.push_back("module subsections out of order");
    modules.push_back(m);
}

void DebugInfoReader::ReadLines(const DebugSubsectionView& s) {
    // Offsets inside the subsection are relative to this base, those of the line blocks included,
    // even though they are listed in a file block.
    std::uint32_t base = s.offset;
    std::uint32_t g = U(base, 2);
    std::uint32_t r = U(base + 2, 2);
    std::vector<DebugLineRangeView> ranges;
    // After the two counts come g file block offsets, r pairs of start and end, and r segment
    // numbers: 4, 8 and 2 bytes each.
    std::uint32_t rangeAt = base + 4 + 4 * g;
    std::uint32_t segAt = rangeAt + 8 * r;
    std::vector<std::uint32_t> rangeStart(r), rangeEnd(r), rangeSeg(r);
    for (std::uint32_t i = 0; i < r; ++i) {
        rangeStart[i] = U(rangeAt + 8 * i, 4);
        rangeEnd[i] = U(rangeAt + 8 * i + 4, 4);
        rangeSeg[i] = U(segAt + 2 * i, 2);
    }
    // The first file block follows the header tables directly: 2 files and 3 ranges put it at 4 +
    // 8 + 30 = 42.
    std::uint32_t expectedBlock = 4 + 4 * g + 10 * r;
    // Counts ranges across file blocks, because the header tables list them in one sequence for
    // the whole module.
    std::uint32_t rangeNo = 0;
    std::uint32_t end = 0;
    for (std::uint32_t gi = 0; gi < g; ++gi) {
        std::uint32_t block = U(base + 4 + 4 * gi, 4);
        if (block != expectedBlock) problems.push_back("file block " + std::to_string(gi) + " not where it belongs");
        std::uint32_t fb = base + block;
        std::uint32_t n = U(fb, 2);
        std::string file = Name(U(fb + 4, 4));
        // A file block holds 8 bytes of head, then n line block offsets, then n pairs of start and
        // end, hence the 4 * n in the offsets below.
        for (std::uint32_t k = 0; k < n; ++k, ++rangeNo) {
            std::uint32_t lb = U(fb + 8 + 4 * k, 4);
            DebugLineRangeView v;
            v.file = file;
            v.start = U(fb + 8 + 4 * n + 8 * k, 4);
            v.end = U(fb + 8 + 4 * n + 8 * k + 4, 4);
            v.segment = static_cast<std::uint16_t>(U(base + lb, 2));
            std::uint32_t c = U(base + lb + 2, 2);
            // A line block stores its c code offsets first and its c line numbers after them, so
            // each pair is gathered from two arrays.
            for (std::uint32_t e = 0; e < c; ++e)
                v.entries.emplace_back(U(base + lb + 4 + 4 * e, 4),
                                       static_cast<std::uint16_t>(U(base + lb + 4 + 4 * c + 2 * e, 2)));
            // The header repeats what the file blocks say and must agree with it. Testing rangeNo
            // first keeps surplus ranges from indexing past the header's vectors.
            if (rangeNo < r &&
                (rangeStart[rangeNo] != v.start || rangeEnd[rangeNo] != v.end || rangeSeg[rangeNo] != v.segment))
                problems.push_back("range " + std::to_string(rangeNo) + " disagrees with its file block");
            // The end of a range is the offset of its last entry itself, not one past it.
            if (!v.entries.empty() && (v.entries.front().first != v.start || v.entries.back().first != v.end))
                problems.push_back("range " + std::to_string(rangeNo) + " does not span its entries");
            // Four bytes of head and 6 per entry; the furthest end seen is compared with the
            // subsection's size afterwards.
            if (lb + 4 + 6 * c > end) end = lb + 4 + 6 * c;
            ranges.push_back(v);
        }
        // File blocks are expected one after another, with no line blocks between them. One with 2
        // ranges takes 32 bytes, so after a first block at 42 the next belongs at 74.
        expectedBlock += 12 * n + 8;
    }
    if (rangeNo != r)
        problems.push_back("file blocks list " + std::to_string(rangeNo) + " ranges of " + std::to_string(r));
    if (end != s.size) problems.push_back("source lines end at " + std::to_string(end) + ", not at their size");
    lines[s.module] = ranges;
}

void DebugInfoReader::ReadSymbols(const DebugSubsectionView& s) {
    DebugSymbolsView v;
    v.module = s.module;
    // Works on a copy of the subsection, so the record offsets in the views count from its start,
    // signature included.
    std::vector<std::uint8_t> sub(bytes_.begin() + s.offset, bytes_.begin() + s.offset + s.size);
    if (U(s.offset, 4) != 1) problems.push_back("symbols subsection without its signature 1");
    std::uint32_t at = 4;
    while (at < sub.size()) {
        DebugRecordView r;
        std::string problem;
        // The search record is accepted only as the first one, right after the signature, and is
        // kept apart from the other records. Elsewhere its kind 5 is reported as unknown, since
        // SymbolSpecs does not list it.
        if (sub.size() - at >= 4 && (sub[at + 2] | sub[at + 3] << 8) == 0x0005 && at == 4) {
            Cursor c(sub, at + 4, at + 2 + (sub[at] | sub[at + 1] << 8), packed_);
            r.offset = at;
            r.length = static_cast<std::uint16_t>(sub[at] | sub[at + 1] << 8);
            r.kind = 5;
            Decode(c, "first:u32 segment:u16 routines:u16 unitSize:u16 gap unitLevel:u32 zero:u16", sub, &r, &problem);
            if (c.Short() || c.At() != c.End()) problems.push_back("search record's length");
            v.hasSearch = true;
            v.search = r;
            at = c.End();
            continue;
        }
        if (!DecodeSymbol(sub, at, packed_, &r, &problem)) {
            // Once a record fails, the start of the next is in doubt, so reading stops and the
            // records before it are kept.
            problems.push_back(problem);
            break;
        }
        v.records.push_back(r);
        at += 2 + r.length;
    }
    symbols.push_back(v);
}

void DebugInfoReader::ReadGlobals(const DebugSubsectionView& s) {
    std::vector<std::uint8_t> sub(bytes_.begin() + s.offset, bytes_.begin() + s.offset + s.size);
    // The 32-byte head holds the size of the records at offset 4 and their count at 20 and again
    // at 24.
    std::uint32_t total = U(s.offset + 4, 4);
    globalCount = U(s.offset + 20, 4);
    if (U(s.offset + 24, 4) != globalCount) problems.push_back("the two global counts differ");
    if (32 + total != s.size) problems.push_back("global records' size disagrees with the subsection's");
    std::uint32_t at = 32;
    while (at < sub.size()) {
        DebugRecordView r;
        std::string problem;
        if (!DecodeSymbol(sub, at, packed_, &r, &problem)) {
            problems.push_back(problem);
            break;
        }
        globals.push_back(r);
        at += 2 + r.length;
    }
    // After a record that fails to decode the loop ends early, so this mismatch may be reported
    // along with the real cause.
    if (globals.size() != globalCount) problems.push_back("global record count");
}

void DebugInfoReader::ReadTypes(const DebugSubsectionView& s) {
    if (U(s.offset, 4) != 1) problems.push_back("global types without their signature 1");
    std::uint32_t n = U(s.offset + 4, 4);
    // Each entry of the offset table is 4 bytes packed and 8 unpacked, where the high half must be
    // zero.
    std::uint32_t width = packed_ ? 4 : 8;
    std::vector<std::uint8_t> sub(bytes_.begin() + s.offset, bytes_.begin() + s.offset + s.size);
    // The first record belongs right after the 8-byte head and the table: 3 types give 20 packed
    // and 32 unpacked.
    std::uint32_t expected = 8 + width * n;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t off = U(s.offset + 8 + width * i, 4);
        if (width == 8 && U(s.offset + 12 + width * i, 4) != 0) problems.push_back("offset's high word not zero");
        if (off != expected) {
            problems.push_back("type " + std::to_string(0x1000 + i) + " at " + std::to_string(off) + ", expected at " +
                               std::to_string(expected));
        }
        DebugRecordView r;
        std::string problem;
        if (!DecodeType(sub, off, static_cast<std::uint32_t>(sub.size()), packed_, &r, &problem))
            problems.push_back(problem);
        // Added even when decoding failed, so that position i still stands for type 0x1000 + i and
        // Type finds the right records after it.
        types.push_back(r);
        // Records are padded to a multiple of 4: a length of 9 covers 11 bytes and the next record
        // starts 12 further on. Counting from the offset found, not the expected one, keeps one
        // misplaced record from being reported for its successors too.
        expected = off + (2u + r.length + 3u) / 4u * 4u;
    }
    if (expected != s.size) problems.push_back("type records do not end at the subsection's end");
}

void DebugInfoReader::ReadNames(const DebugSubsectionView& s) {
    std::uint32_t n = U(s.offset, 4);
    std::uint32_t at = s.offset + 4;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t len = U(at, 1);
        // Each name is a length byte, the text and a NUL outside the length, so "T" takes 3 bytes.
        // Order matters, because a name's position is its index.
        names.emplace_back(reinterpret_cast<const char*>(bytes_.data() + at + 1), len);
        if (U(at + 1 + len, 1) != 0) problems.push_back("name " + std::to_string(i + 1) + " without its NUL");
        at += len + 2;
    }
    if (at != s.offset + s.size) problems.push_back("names do not fill their subsection");
}
