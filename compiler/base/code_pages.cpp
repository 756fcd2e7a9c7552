// Code pages implemented in the compiler: single-byte, double-byte and UTF-8 conversion and the lower-case table.

#include "code_pages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// upper holds the code units of bytes 0x80 to 0xFF, with 0 for an unassigned byte; bytes below
// 0x80 are ASCII and need no table.
struct SingleBytePage {
    std::uint32_t number;
    std::uint16_t upper[128];
};

const SingleBytePage kSinglePages[] = {
#include "code_page_tables.inc"
};

struct CasePair {
    std::uint16_t from;
    std::uint16_t to;
};

// Must be sorted by from, as CpLowerUnit does a binary search in it.
const CasePair kLowerPairs[] = {
#include "case_table.inc"
};

#include "double_byte_tables.inc"

constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFE;
// 191 entries per lead byte. The pair tables keep a place for every trail in the range, used or
// not, so that an index can be computed.
constexpr int kTrails = kLastTrail - kFirstTrail + 1;

struct DoublePage {
    std::uint32_t number;
    std::uint8_t lo1, hi1, lo2, hi2;  // lead-byte ranges; the second may be empty (lo2 > hi2)
    const std::uint16_t* single;      // bytes 0x80 to 0xFF that stand alone; 0 unassigned
    const std::uint16_t* pairs;       // per lead byte in ascending order, trails 0x40 to 0xFE
};

// Pages with one lead range give the second as 1 to 0, which matches no byte in IsLead and makes
// the loop in CpLeadByteMap run zero times.
const DoublePage kDoublePages[] = {
    {932, 0x81, 0x9F, 0xE0, 0xFC, kSingle932, kPairs932},
    {936, 0x81, 0xFE, 1, 0, kSingle936, kPairs936},
    {949, 0x81, 0xFE, 1, 0, kSingle949, kPairs949},
    {950, 0x81, 0xFE, 1, 0, kSingle950, kPairs950},
};

bool IsLead(const DoublePage& p, unsigned char b) { return (b >= p.lo1 && b <= p.hi1) || (b >= p.lo2 && b <= p.hi2); }

// Position of the lead byte's row in pairs, counting through both ranges. For 932, 0x81 gives 0,
// 0x9F gives 30 and 0xE0 goes on with 31. It is meaningful only for bytes that pass IsLead.
int LeadIndex(const DoublePage& p, unsigned char b) {
    return b <= p.hi1 ? b - p.lo1 : (p.hi1 - p.lo1 + 1) + (b - p.lo2);
}

// The code unit of a lead and trail byte; 0 when the pair is unassigned.
char16_t DecodePair(const DoublePage& p, unsigned char lead, unsigned char trail) {
    if (trail < kFirstTrail || trail > kLastTrail) return 0;
    // For 932, lead 0x82 and trail 0xA0 give 1 * 191 + 96 = entry 287.
    return p.pairs[LeadIndex(p, lead) * kTrails + (trail - kFirstTrail)];
}

// Lead bytes start at 0x81, so a value of bytes above 0xFF always means a pair and a smaller one a
// single byte.
struct ReverseEntry {
    char16_t unit;
    std::uint16_t bytes;  // lead << 8 | trail, or the single byte
};

// Code unit to bytes, sorted by unit; the first (lowest) byte sequence wins.
const std::vector<ReverseEntry>& Reverse(const DoublePage& p) {
    static std::vector<ReverseEntry> tables[sizeof kDoublePages / sizeof kDoublePages[0]];
    // The index comes from the address of p, so p must be an element of kDoublePages itself and
    // not a copy.
    std::vector<ReverseEntry>& t = tables[&p - kDoublePages];
    // A page's table is built at its first use and kept for later calls.
    if (!t.empty()) return t;
    // ASCII is not entered; CpFromWide handles it before searching.
    for (int b = 0x80; b < 0x100; ++b)
        if (p.single[b - 0x80]) t.push_back({static_cast<char16_t>(p.single[b - 0x80]), static_cast<std::uint16_t>(b)});
    for (int lead = 0x80; lead < 0x100; ++lead) {
        if (!IsLead(p, static_cast<unsigned char>(lead))) continue;
        for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
            char16_t u = DecodePair(p, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            if (u) t.push_back({u, static_cast<std::uint16_t>(lead << 8 | trail)});
        }
    }
    // The sort has to be stable: entries were added with single bytes first and pairs ascending,
    // and lower_bound later picks the first of several with the same unit.
    std::stable_sort(t.begin(), t.end(), [](const ReverseEntry& a, const ReverseEntry& b) { return a.unit < b.unit; });
    return t;
}

const SingleBytePage* FindSingle(std::uint32_t cp) {
    for (const SingleBytePage& p : kSinglePages)
        if (p.number == cp) return &p;
    return nullptr;
}

const DoublePage* FindDouble(std::uint32_t cp) {
    for (const DoublePage& p : kDoublePages)
        if (p.number == cp) return &p;
    return nullptr;
}

// An unassigned byte decodes to the code unit of the same value, as the system does for 1252.
char16_t DecodeSingle(const SingleBytePage& page, unsigned char b) {
    if (b < 0x80) return b;
    std::uint16_t u = page.upper[b - 0x80];
    return u ? static_cast<char16_t>(u) : static_cast<char16_t>(b);
}

int EncodeSingle(const SingleBytePage& page, char16_t u) {
    if (u < 0x80) return u;
    for (int i = 0; i < 128; ++i)
        if (page.upper[i] == u) return 0x80 + i;
    // Reverses the fallback of DecodeSingle: if byte 0x81 is unassigned it decodes to U+0081, and
    // this turns U+0081 back into 0x81. u is at least 0x80 here, so the index can't be negative.
    if (u < 0x100 && page.upper[u - 0x80] == 0) return u;
    // The page has no byte for this unit; the caller puts '?' in its place.
    return -1;
}

// Appends one unit when there is room; counts it in any case.
struct WideSink {
    char16_t* out;
    int room;
    int n = 0;
    bool overflow = false;
    void Put(char16_t u) {
        // Without a buffer the sink only counts, which is how the needed size is measured.
        if (out) {
            if (n >= room) {
                // Once full the sink stays full: n no longer grows, and the converters turn the
                // flag into a result of 0.
                overflow = true;
                return;
            }
            out[n] = u;
        }
        ++n;
    }
};

// The byte counterpart of WideSink, with the same counting and overflow rules.
struct ByteSink {
    char* out;
    int room;
    int n = 0;
    bool overflow = false;
    void Put(unsigned char b) {
        if (out) {
            if (n >= room) {
                overflow = true;
                return;
            }
            out[n] = static_cast<char>(b);
        }
        ++n;
    }
};

// Length announced by a first byte, or 0 if it can't start a sequence: continuation bytes, 0xC0
// and 0xC1, which would only begin overlong forms, and 0xF5 upwards, which would pass U+10FFFF.
int Utf8SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

void DecodeUtf8(const unsigned char* s, int n, WideSink& sink) {
    int i = 0;
    while (i < n) {
        unsigned char b = s[i];
        int len = Utf8SequenceLength(b);
        if (len == 1) {
            sink.Put(b);
            ++i;
            continue;
        }
        std::uint32_t c = 0;
        // A sequence cut off by the end of the text is broken; this check also keeps the loop
        // below from reading past n.
        bool ok = len > 0 && i + len <= n;
        if (ok) {
            // Keeps the payload bits of the first byte: mask 0x1F for two bytes, 0x0F for three,
            // 0x07 for four. E2 82 AC starts with 2, then becomes 0x82 and finally 0x20AC.
            c = b & (0xFF >> (len + 1));
            for (int k = 1; k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                c = c << 6 | (s[i + k] & 0x3F);
            }
        }
        // Reject overlong forms, surrogates and values past U+10FFFF.
        if (ok &&
            ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (!ok) {
            // E2 82 41 gives one U+FFFD for the first two bytes and then 'A', since skipping stops
            // at a byte that is no continuation. A stray continuation byte has len 0, so nothing
            // more is skipped and each gets its own replacement.
            sink.Put(0xFFFD);
            ++i;
            // Skip the continuation bytes of a broken sequence as one replacement.
            while (i < n && (s[i] & 0xC0) == 0x80 && len > 1) {
                ++i;
                --len;
            }
            continue;
        }
        if (c >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give D83D and
            // lower ten bits DE00.
            c -= 0x10000;
            sink.Put(static_cast<char16_t>(0xD800 + (c >> 10)));
            sink.Put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            sink.Put(static_cast<char16_t>(c));
        }
        i += len;
    }
}

void EncodeUtf8(const char16_t* w, int n, ByteSink& sink) {
    for (int i = 0; i < n; ++i) {
        std::uint32_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one character and steps over its second half. A
            // surrogate without its partner becomes U+FFFD in the next branch.
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            sink.Put(static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            // The shift binds tighter than the OR: 0xE9 gives C3 and then A9.
            sink.Put(static_cast<unsigned char>(0xC0 | c >> 6));
            sink.Put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            sink.Put(static_cast<unsigned char>(0xE0 | c >> 12));
            sink.Put(static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)));
            sink.Put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else {
            sink.Put(static_cast<unsigned char>(0xF0 | c >> 18));
            sink.Put(static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F)));
            sink.Put(static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)));
            sink.Put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
}

template <class T>
int CountOf(const T* text, int count) {
    // A negative count means zero-terminated text, and the terminator is counted and so converted
    // too: "ab" gives 3. With an explicit count the output is terminated only if the input
    // includes the zero.
    if (count >= 0) return count;
    int n = 0;
    while (text[n]) ++n;
    return n + 1;
}

}  // namespace

// Takes the number as it stands; 0 is not resolved to the system page here.
bool CpIsInstalled(std::uint32_t cp) { return CpMaxCharSize(cp) != 0; }

// The most bytes one character can take, or 0 for a page not implemented here, which CpIsInstalled
// relies on.
int CpMaxCharSize(std::uint32_t cp) {
    if (cp == kCpUtf8) return 4;
    if (FindSingle(cp)) return 1;
    if (FindDouble(cp)) return 2;
    return 0;
}

// map must have room for 256 bytes. It stays all 0 for single-byte pages, UTF-8 and unknown
// numbers.
void CpLeadByteMap(std::uint32_t cp, std::uint8_t* map) {
    std::memset(map, 0, 256);
    const DoublePage* p = FindDouble(cp);
    if (!p) return;
    for (int b = p->lo1; b <= p->hi1; ++b) map[b] = 1;
    for (int b = p->lo2; b <= p->hi2; ++b) map[b] = 1;
}

std::uint32_t CpSystemAnsi() {
#ifdef _WIN32
    std::uint32_t acp = GetACP();
    // The system's page is used only when this code can convert it; otherwise, as on other
    // platforms, 1252 is the answer.
    if (CpIsInstalled(acp)) return acp;
#endif
    return 1252;
}

// Page 0 stands for the system's ANSI page.
std::uint32_t CpResolve(std::uint32_t cp) { return cp == 0 ? CpSystemAnsi() : cp; }

// Answers the number of code units written, or the number needed when room is 0 or less, so a
// caller can measure first and convert after. 0 also stands for null text, an unknown page and a
// buffer that is too small.
int CpToWide(std::uint32_t cp, const char* text, int count, char16_t* out, int room) {
    cp = CpResolve(cp);
    if (!text) return 0;
    int n = CountOf(text, count);
    if (room <= 0) out = nullptr;
    WideSink sink{out, room};
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (cp == kCpUtf8) {
        DecodeUtf8(s, n, sink);
    } else if (const SingleBytePage* page = FindSingle(cp)) {
        for (int i = 0; i < n; ++i) sink.Put(DecodeSingle(*page, s[i]));
    } else if (const DoublePage* dpage = FindDouble(cp)) {
        for (int i = 0; i < n; ++i) {
            unsigned char b = s[i];
            if (b < 0x80) {
                sink.Put(b);
            } else if (IsLead(*dpage, b)) {
                // The last byte of the text has no trail, and the check keeps s[i + 1] inside the
                // text.
                char16_t u = i + 1 < n ? DecodePair(*dpage, b, s[i + 1]) : 0;
                // A lead byte without a valid trail stands for an unknown character.
                if (u) {
                    sink.Put(u);
                    ++i;
                } else {
                    // Only the lead byte is used up; the next byte is decoded on its own. 0x81
                    // 0x20 gives '?' and then a space, as 0x20 is below the trail range.
                    sink.Put(u'?');
                }
            } else {
                std::uint16_t u = dpage->single[b - 0x80];
                sink.Put(u ? static_cast<char16_t>(u) : static_cast<char16_t>(b));
            }
        }
    } else {
        return 0;
    }
    // On overflow the units that fitted are already in out, but the result is 0 and not their
    // number.
    return sink.overflow ? 0 : sink.n;
}

// The reverse of CpToWide, with the same meaning of count, room and a result of 0. Characters that
// a single-byte or double-byte page lacks become '?'.
int CpFromWide(std::uint32_t cp, const char16_t* text, int count, char* out, int room) {
    cp = CpResolve(cp);
    if (!text) return 0;
    int n = CountOf(text, count);
    if (room <= 0) out = nullptr;
    ByteSink sink{out, room};
    if (cp == kCpUtf8) {
        EncodeUtf8(text, n, sink);
    } else if (const SingleBytePage* page = FindSingle(cp)) {
        for (int i = 0; i < n; ++i) {
            // A surrogate pair is one character the page lacks.
            if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                ++i;
            // After a pair, text[i] is its second half, which the page doesn't have, so the pair
            // yields one '?'.
            int b = EncodeSingle(*page, text[i]);
            sink.Put(static_cast<unsigned char>(b < 0 ? '?' : b));
        }
    } else if (const DoublePage* dpage = FindDouble(cp)) {
        const std::vector<ReverseEntry>& rev = Reverse(*dpage);
        for (int i = 0; i < n; ++i) {
            char16_t u = text[i];
            if (u < 0x80) {
                sink.Put(static_cast<unsigned char>(u));
                continue;
            }
            // Steps over the second half while u keeps the first, so a pair is looked up once and
            // gives one '?'.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
            auto it = std::lower_bound(rev.begin(), rev.end(), u,
                                       [](const ReverseEntry& e, char16_t v) { return e.unit < v; });
            // lower_bound stops at the first unit not below u, which may be a different one or the
            // end.
            if (it == rev.end() || it->unit != u) {
                sink.Put('?');
            } else if (it->bytes > 0xFF) {
                // Pairs are stored as lead << 8 | trail, so the high byte goes out first.
                sink.Put(static_cast<unsigned char>(it->bytes >> 8));
                sink.Put(static_cast<unsigned char>(it->bytes & 0xFF));
            } else {
                sink.Put(static_cast<unsigned char>(it->bytes));
            }
        }
    } else {
        return 0;
    }
    return sink.overflow ? 0 : sink.n;
}

char16_t CpLowerUnit(char16_t u) {
    // ASCII letters are 32 apart and are answered without a search.
    if (u < 0x80) return (u >= 'A' && u <= 'Z') ? static_cast<char16_t>(u + 32) : u;
    const CasePair* end = kLowerPairs + sizeof kLowerPairs / sizeof kLowerPairs[0];
    const CasePair* p = std::lower_bound(kLowerPairs, end, u, [](const CasePair& a, char16_t v) { return a.from < v; });
    // A unit without an entry is its own lower case.
    return (p != end && p->from == u) ? static_cast<char16_t>(p->to) : u;
}
