// The link name's buffer, its substitution dictionary and the primitive pushes.

#include "mangle_context.h"

#include <cstring>

#include "cpp_keywords.h"
#include "cpp_names.h"
#include "memory.h"
#include "string_buffers.h"

namespace {

// Ordinary names never make the buffer or the dictionary grow.
constexpr std::int32_t kFirstCapacity = 8160;
// Used when doubling is not enough: with a capacity of 8160 and 20000 bytes needed, 16320 falls
// short and 24096 is allocated.
constexpr std::int32_t kGrowthSlack = 4096;
constexpr std::int32_t kFirstKeyCapacity = 100;
constexpr std::int32_t kFirstWordCapacity = 30;

// Growth moves the buffer, so positions in the name are kept as offsets and not as pointers. The
// old block stays in the zone until the zone is dropped. A negative extra, from a shrinking
// replacement, returns at once.
void ReserveBuffer(MangleContext* ctx, std::int32_t extra) {
    std::int32_t needed = ctx->length + extra;
    if (needed <= ctx->capacity) return;
    std::int32_t capacity = ctx->capacity * 2;
    if (capacity < needed) capacity = needed + kGrowthSlack;
    auto* grown = static_cast<char*>(HZAlloc(ctx->zone, capacity));
    std::memcpy(grown, ctx->buffer, static_cast<std::size_t>(ctx->length));
    ctx->buffer = grown;
    ctx->capacity = capacity;
}

// A key's index is its substitution id, so the keys must stay in the order in which they were
// added.
std::int32_t FindKey(const MangleContext* ctx, const std::string& key) {
    auto length = static_cast<std::int32_t>(key.size());
    for (std::int32_t id = 0; id < ctx->keyCount; ++id) {
        const MangleKey& k = ctx->keys[id];
        if (k.length == length && std::memcmp(k.bytes, key.data(), key.size()) == 0) return id;
    }
    return -1;
}

// Does not look for duplicates; RegisterCandidate calls FindKey first.
std::int32_t AddKey(MangleContext* ctx, const std::string& key) {
    if (ctx->keyCount == ctx->keyCapacity) {
        std::int32_t capacity = ctx->keyCapacity * 2;
        auto* grown =
            static_cast<MangleKey*>(HZAllocAligned(ctx->zone, capacity * static_cast<std::int32_t>(sizeof(MangleKey))));
        std::memcpy(grown, ctx->keys, sizeof(MangleKey) * static_cast<std::size_t>(ctx->keyCount));
        ctx->keys = grown;
        ctx->keyCapacity = capacity;
    }
    auto length = static_cast<std::int32_t>(key.size());
    // The bytes are duplicated into the zone because the caller's string is temporary.
    ctx->keys[ctx->keyCount] = {static_cast<const char*>(HZDupMem(ctx->zone, key.data(), length)), length};
    return ctx->keyCount++;
}

// The mapped text of a source name: with every listed character replaced.
std::string MapSourceName(const char* text, std::int32_t length, bool limited) {
    // The mapping can change the length: List`1 has 6 bytes and becomes List__1 with 7. Callers
    // that write a length therefore take it from the result.
    std::string mapped;
    mapped.reserve(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) {
        char c = text[i];
        switch (c) {
            case '.': mapped += '@'; break;
            case '&':
            case ':': mapped += '_'; break;
            case '`': mapped += "__"; break;
            case '$':
            case '[':
            case ']': mapped += limited ? c : '_'; break;
            default: mapped += c; break;
        }
    }
    // The test sees the whole mapped text, and MakeCppIdent changes it in place without altering
    // its length, so class becomes Class.
    if (IsCppKeyword(mapped.data(), static_cast<std::int32_t>(mapped.size())))
        MakeCppIdent(nullptr, mapped.data(), static_cast<std::int32_t>(mapped.size()));
    return mapped;
}

void PushLengthAndText(MangleContext* ctx, const std::string& text) {
    PushDecimal(ctx, static_cast<std::int64_t>(text.size()));
    PushBytes(ctx, text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace

// Each context owns a zone for its buffer, keys and grown word lists. FinalizeMangleContext must
// follow, as it both delivers the name and releases the zone.
void InitMangleContext(MangleContext* ctx, StrBuf* out, UnitRecord* unit, std::uint8_t mode) {
    ctx->zone = HZNew();
    ctx->mode = mode;
    ctx->unit = unit;
    ctx->buffer = static_cast<char*>(HZAlloc(ctx->zone, kFirstCapacity));
    ctx->length = 0;
    ctx->capacity = kFirstCapacity;
    ctx->out = out;
    ctx->attrId = -1;
    ctx->keys = static_cast<MangleKey*>(
        HZAllocAligned(ctx->zone, kFirstKeyCapacity * static_cast<std::int32_t>(sizeof(MangleKey))));
    ctx->keyCount = 0;
    ctx->keyCapacity = kFirstKeyCapacity;
}

void FinalizeMangleContext(MangleContext* ctx) {
    // The buffer lives in the zone, so it has to be appended before the zone is disposed of.
    StrBufAppendN(ctx->out, ctx->buffer, ctx->length);
    HZDispose(ctx->zone);
    ctx->zone = nullptr;
}

bool WithNamespaces(const MangleContext* ctx) { return (ctx->mode & kMangleNamespaces) && ctx->unit; }

void PushBytes(MangleContext* ctx, const char* bytes, std::int32_t n) {
    if (n <= 0) return;
    ReserveBuffer(ctx, n);
    std::memcpy(ctx->buffer + ctx->length, bytes, static_cast<std::size_t>(n));
    ctx->length += n;
}

void PushText(MangleContext* ctx, const char* text) {
    PushBytes(ctx, text, static_cast<std::int32_t>(std::strlen(text)));
}

void PushDecimal(MangleContext* ctx, std::int64_t value) {
    std::string text;
    if (value < 0) text = "n";
    // The subtraction is done unsigned because negating the smallest 64-bit value would overflow.
    // A value of -5 is written n5.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    text += std::to_string(magnitude);
    PushBytes(ctx, text.data(), static_cast<std::int32_t>(text.size()));
}

void PushSourceName(MangleContext* ctx, const char* text, std::int32_t length) {
    PushLengthAndText(ctx, MapSourceName(text, length, false));
}

void PushSourceName(MangleContext* ctx, const char* text) {
    PushSourceName(ctx, text, static_cast<std::int32_t>(std::strlen(text)));
}

void PushMappedName(MangleContext* ctx, const char* text) {
    std::string mapped = MapSourceName(text, static_cast<std::int32_t>(std::strlen(text)), false);
    PushBytes(ctx, mapped.data(), static_cast<std::int32_t>(mapped.size()));
}

void PushLimitedSourceName(MangleContext* ctx, const char* text, std::int32_t length) {
    PushLengthAndText(ctx, MapSourceName(text, length, true));
}

void PushCppName(MangleContext* ctx, const char* name) {
    StrBuf sb;
    StrBufInit(&sb, &MemAllocator);
    AppendCppName(&sb, name);
    // The length goes in front of the text but is known only after mapping, hence the detour
    // through a separate buffer.
    PushLengthAndText(ctx, std::string(sb.data, static_cast<std::size_t>(StrBufLength(&sb))));
    StrBufFree(&sb);
}

void PushResStringName(MangleContext* ctx, const char* name) {
    StrBuf sb;
    StrBufInit(&sb, &MemAllocator);
    StrBufAppend(&sb, "_");
    AppendCppName(&sb, name);
    // The keyword check starts at offset 0, so it sees the underscore too. If the mapping leaves
    // Foo as it is, 4_Foo is written.
    ModifyIfCppKeyword(&sb, 0);
    PushLengthAndText(ctx, std::string(sb.data, static_cast<std::size_t>(StrBufLength(&sb))));
    StrBufFree(&sb);
}

// The rest of the name shifts by the difference in length, so any offset held beyond start may no
// longer be right afterwards. The tail can overlap its new place, which is why it is moved with
// memmove, before the new text overwrites the gap.
void ReplaceSpan(MangleContext* ctx, std::int32_t start, std::int32_t end, const char* text, std::int32_t n) {
    std::int32_t tail = ctx->length - end;
    ReserveBuffer(ctx, n - (end - start));
    std::memmove(ctx->buffer + start + n, ctx->buffer + end, static_cast<std::size_t>(tail));
    std::memcpy(ctx->buffer + start, text, static_cast<std::size_t>(n));
    ctx->length = start + n + tail;
}

void RemoveSpan(MangleContext* ctx, std::int32_t start, std::int32_t n) { ReplaceSpan(ctx, start, start + n, "", 0); }

std::string SubstitutionText(std::int32_t id) {
    if (id == 0) return "S_";
    std::string digits;
    // The digits come out lowest first and are put in front. Id 1 gives S0_, id 11 gives SA_, and
    // id 37 gives S10_, since 36 is 10 in base 36.
    for (std::uint32_t n = static_cast<std::uint32_t>(id) - 1;; n /= 36) {
        std::uint32_t d = n % 36;
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        if (n < 36) break;
    }
    return "S" + digits + "_";
}

std::string BufferText(const MangleContext* ctx, std::int32_t start, std::int32_t end) {
    return std::string(ctx->buffer + start, static_cast<std::size_t>(end - start));
}

// Using the id makes the key independent of how the part was written: spelled out the first time
// or as a reference later, it gives the same text.
std::string KeyPart(const MangleContext* ctx, const MangledPart& part) {
    return part.id >= 0 ? SubstitutionText(part.id) : BufferText(ctx, part.start, part.end);
}

// Everything from start to the buffer's end is taken as the candidate, so this must be called
// before anything else is pushed. The first 3Foo gets id 0 and stays; a second one is cut out and
// S_ written instead.
std::int32_t RegisterCandidate(MangleContext* ctx, std::int32_t start, const std::string& key) {
    std::int32_t found = FindKey(ctx, key);
    if (found < 0) return AddKey(ctx, key);
    std::string text = SubstitutionText(found);
    ReplaceSpan(ctx, start, ctx->length, text.data(), static_cast<std::int32_t>(text.size()));
    return found;
}

MangledPart RegisterSimple(MangleContext* ctx, std::int32_t start) {
    std::int32_t id = RegisterCandidate(ctx, start, BufferText(ctx, start, ctx->length));
    // The end is read after registration, which may have shortened the text.
    return {start, ctx->length, id};
}

// With 3Foo as id 0, the text P3Foo is kept but its key is PS_. A later pointer to the same type
// is written PS_, matches that key and shrinks to S0_ if its id is 1.
MangledPart RegisterQualified(MangleContext* ctx, std::int32_t start, const MangledPart& inner) {
    std::string key = BufferText(ctx, start, inner.start) + KeyPart(ctx, inner);
    std::int32_t id = RegisterCandidate(ctx, start, key);
    return {start, ctx->length, id};
}

void InitWordList(WordList* list) {
    // The pointer refers into the list itself, so a WordList must be passed by address; a copied
    // one would still point at the first one's array.
    list->words = list->inlineWords;
    list->count = 0;
    list->capacity = WordList::kInline;
}

void AddWord(MangleContext* ctx, WordList* list, const MangledPart& word) {
    if (list->count == list->capacity) {
        // The inline array cannot grow, so the ninth word moves the list to the zone with room for
        // 30; after that it doubles.
        std::int32_t capacity = list->words == list->inlineWords ? kFirstWordCapacity : list->capacity * 2;
        auto* grown = static_cast<MangledPart*>(
            HZAllocAligned(ctx->zone, capacity * static_cast<std::int32_t>(sizeof(MangledPart))));
        std::memcpy(grown, list->words, sizeof(MangledPart) * static_cast<std::size_t>(list->count));
        list->words = grown;
        list->capacity = capacity;
    }
    list->words[list->count++] = word;
}

MangledPart RegisterWords(MangleContext* ctx, std::int32_t start, const WordList* list) {
    // Such a word has been registered already or is no candidate, so registering it again would be
    // wrong in both cases.
    if (list->count == 1 && list->words[0].start == start && list->words[0].end == ctx->length) return list->words[0];
    std::string key;
    std::int32_t at = start;
    // The key is the written text with each word exchanged for its own key; the words must be in
    // buffer order. If P3Foo is id 1, the text FvP3FooE has the key FvS0_E.
    for (std::int32_t i = 0; i < list->count; ++i) {
        const MangledPart& word = list->words[i];
        key += BufferText(ctx, at, word.start);
        key += KeyPart(ctx, word);
        at = word.end;
    }
    key += BufferText(ctx, at, ctx->length);
    std::int32_t id = RegisterCandidate(ctx, start, key);
    return {start, ctx->length, id};
}

void BeginName(NameParam* np, MangleContext* ctx, bool nested) {
    np->ctx = ctx;
    np->prefixId = -1;
    np->start = ctx->length;
    np->nested = nested;
    if (nested) PushText(ctx, "N");
    // Taken after the N, so that no key contains it and nested and plain names share their
    // substitutions.
    np->compStart = ctx->length;
    np->lastEnd = ctx->length;
    np->components = 0;
    np->substituted = false;
}

// Each registered component extends the prefix before it. In N3Foo3BarE, 3Foo gets id 0 and the
// next key is S_3Bar, not the full text. If the key is known, the whole prefix collapses into one
// reference.
void AddComponent(NameParam* np, std::int32_t begin, bool registered) {
    MangleContext* ctx = np->ctx;
    ++np->components;
    np->substituted = false;
    // An unregistered component is counted, but prefixId and lastEnd still describe what came
    // before it.
    if (!registered) return;
    std::string prefix = np->prefixId >= 0 ? SubstitutionText(np->prefixId) : BufferText(ctx, np->compStart, begin);
    std::string key = prefix + BufferText(ctx, begin, ctx->length);
    std::int32_t known = ctx->keyCount;
    np->prefixId = RegisterCandidate(ctx, np->compStart, key);
    // An id below the earlier key count was in the dictionary already, which means that the text
    // from compStart is now just a reference.
    np->substituted = np->prefixId < known;
    np->lastEnd = ctx->length;
}

void AddTemplateArgs(NameParam* np, std::int32_t templateNameEnd, WordList* args) {
    MangleContext* ctx = np->ctx;
    WordList words;
    InitWordList(&words);
    // The template's name is the first word, standing for the prefix built so far. For 4ListIiE
    // with 4List as id 0, the key is S_IiE. The prefix id then moves on to the whole template-id,
    // so later components build on that.
    AddWord(ctx, &words, {np->compStart, templateNameEnd, np->prefixId});
    for (std::int32_t i = 0; i < args->count; ++i) AddWord(ctx, &words, args->words[i]);
    std::int32_t known = ctx->keyCount;
    np->prefixId = RegisterWords(ctx, np->compStart, &words).id;
    np->substituted = np->prefixId < known;
    np->lastEnd = ctx->length;
}

MangledPart EndName(NameParam* np, bool keepNested) {
    MangleContext* ctx = np->ctx;
    if (np->nested) {
        PushText(ctx, "E");
        // N3FooE becomes 3Foo and NS_E becomes S_, while NS_3BarE keeps both letters because it
        // holds two components.
        if ((np->substituted || np->components == 1) && !keepNested) {
            // The E goes first; removing the N shifts everything after it by one byte.
            RemoveSpan(ctx, ctx->length - 1, 1);
            RemoveSpan(ctx, np->start, 1);
            np->nested = false;
        }
    }
    return {np->start, ctx->length, np->prefixId};
}
