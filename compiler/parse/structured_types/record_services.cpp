// The hooks of record parsing and their defaults: member lists passed over, and sizes and
// alignments from the layout engine.

#include "record_services.h"

#include "diagnostics.h"
#include "directive_words.h"
#include "scanner.h"
#include "symbol.h"
#include "token_snapshots.h"
#include "type_layout.h"
#include "type_layout_internals.h"
#include "type_records.h"

RecordServices recordServices;

namespace {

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
    return recordServices.alignRecordSize ? recordServices.alignRecordSize(record) : AlignRecordSize(record);
}

std::int32_t RecordTypeSize(TypeRecord* type, TypeList* args) {
    return recordServices.getTypeSize ? recordServices.getTypeSize(type, args) : GetTypeSize(type, args);
}

void RecordUpdateTypeSize(TypeRecord* type) {
    if (recordServices.updateTypeSize)
        recordServices.updateTypeSize(type);
    else
        UpdateTypeSize(type);
}

std::int32_t RecordAlignOfSymbol(Symbol* sym) { return AlignAttributeValue(sym); }
