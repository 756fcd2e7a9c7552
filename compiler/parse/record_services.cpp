// The hooks of record parsing and their stand-ins: member lists passed over, and a record's
// final alignment taken from its fields under the $A setting it was declared with.

#include "record_services.h"

#include "diagnostics.h"
#include "directive_words.h"
#include "scanner.h"
#include "symbol.h"
#include "token_snapshots.h"
#include "type_records.h"

RecordServices recordServices;

namespace {

constexpr std::uint8_t kAlignInfoExplicit = 0x10;
constexpr std::uint8_t kAlignInfoPacked = 0x20;

bool StartsMember() {
    switch (token.code) {
        case tClass:
        case tConstructor:
        case tDestructor:
        case tFunction:
        case tProcedure:
        case tProperty: return true;
        default: return false;
    }
}

// One declaration up to its ";" (parentheses and brackets nest), then the directive words that
// follow it, each with its own ";".
void PassOverMember() {
    for (;;) {
        int depth = 0;
        while (token.code != tEndOfFile && !(depth == 0 && (token.code == tSemicolon || token.code == tEnd))) {
            if (token.code == tLParen || token.code == tLBracket) ++depth;
            if ((token.code == tRParen || token.code == tRBracket) && depth > 0) --depth;
            Scan();
        }
        if (token.code != tSemicolon) return;
        Scan();
        int code = token.code == tIdent ? GetCurrentDirective() : 0;
        // Visibility words end the member, and so does a field that happens to share a directive's
        // name; any other directive word belongs to it.
        if (code != 0) {
            TokenCode next = PrefetchNextToken()->code;
            if (next == tColon || next == tComma) return;
        }
        if (token.code == tInline || (code != 0 && (code < 35 || code > 38) && code != 51 && code != 5)) continue;
        return;
    }
}

std::int32_t NaturalAlignment(TypeRecord* record) {
    std::int32_t largest = 1;
    for (Symbol* m = record->st.members; m; m = m->next) {
        if (m->kind != kSymField || !m->type) continue;
        std::int32_t a = RecordAlignOfSymbol(m);
        if (a <= 0) a = 1 << (m->type->align & 0x0F);
        if (a > largest) largest = a;
    }
    return largest;
}

}  // namespace

void RecordMethodList(TypeRecord* record, std::uint8_t visibility) {
    if (recordServices.methodList) {
        recordServices.methodList(record, visibility);
        return;
    }
    while (StartsMember()) PassOverMember();
}

void RecordStubTypeInitializers(TypeRecord* record) {
    if (recordServices.makeStubTypeInitializers) recordServices.makeStubTypeInitializers(record);
}

bool RecordFragmentExtendsInPlace() {
    return !recordServices.fragmentExtendsInPlace || recordServices.fragmentExtendsInPlace() != 0;
}

std::int32_t AlignLimitOfInfo(std::uint8_t alignInfo) {
    if (alignInfo & kAlignInfoPacked) return 1;
    return 1 << (alignInfo & 0x0F);
}

std::uint8_t RecordAlignRecordSize(TypeRecord* record) {
    if (recordServices.alignRecordSize) return recordServices.alignRecordSize(record);
    std::uint8_t info = record->st.alignInfo;
    std::uint8_t code;
    if (info & kAlignInfoExplicit) {
        code = record->align & 0x0F;
    } else {
        std::int32_t alignment = NaturalAlignment(record);
        std::int32_t limit = AlignLimitOfInfo(info);
        code = EncodeAlignCode_Func(alignment < limit ? alignment : limit);
    }
    std::int64_t mask = (std::int64_t{1} << code) - 1;
    std::int64_t size = (static_cast<std::int64_t>(record->size) + mask) & ~mask;
    // A size past 2 GB stays as it is, negative, for the caller to report.
    record->size = size > INT32_MAX ? -1 : static_cast<std::int32_t>(size);
    record->align = static_cast<std::uint8_t>((record->align & 0xF0) | code);
    return code;
}

std::int32_t RecordTypeSize(TypeRecord* type, TypeList* args) {
    if (recordServices.getTypeSize) return recordServices.getTypeSize(type, args);
    return type->size;
}

void RecordUpdateTypeSize(TypeRecord* type) {
    if (recordServices.updateTypeSize) recordServices.updateTypeSize(type);
}

std::int32_t RecordAlignOfSymbol(Symbol* sym) {
    return recordServices.alignOfSymbol ? recordServices.alignOfSymbol(sym) : 0;
}
