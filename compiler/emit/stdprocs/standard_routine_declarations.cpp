// Declaring the standard routines from their built-in texts.

#include "standard_routine_declarations.h"

#include <cstdint>

#include "diagnostics.h"
#include "include_files.h"
#include "name_hash.h"
#include "routine_declarations.h"
#include "scanner.h"
#include "standard_routine_table.h"
#include "std_name_entries.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kSrdPredefined = 0x40;
// A first byte up to "-" counts the declarations of a text; no heading starts with one.
constexpr unsigned char kSrdLastCountByte = 0x2D;

void SrdMakeStandardRoutine(Symbol* s, std::uint8_t id) {
    s->kind = kSymStdProc;
    s->value = id;
}

}  // namespace

void InitStdProc() {
    char name[64];
    // The id is a byte: the table has fewer than 256 rows.
    for (std::uint8_t id = 0; magicName[id]; ++id) {
        strmaxcpy(name, magicName[id] + 1, sizeof name);
        const char* text = stdProcDecls[id];
        if (!text) {
            Symbol* s = EnterStdName(name);
            s->flags = kSrdPredefined;
            s->type = StdType(kStdUntyped);
            SrdMakeStandardRoutine(s, id);
            continue;
        }
        int count = 1;
        if (static_cast<unsigned char>(*text) <= kSrdLastCountByte) count = static_cast<unsigned char>(*text++);
        OpenIncludeString(text);
        Scan();
        for (int i = 0; i < count; ++i) {
            Symbol* s = StdProcDecl();
            if (!s || s->kind != kSymForwardProc || !s->type || s->type->form != kFormProcedure)
                InternalError("STDPROC", kStdProcDeclNotRoutine);
            if (NameCmp(s->name, name) != 0) InternalError("STDPROC", kStdProcDeclOtherName);
            SrdMakeStandardRoutine(s, id);
            s->flags |= kSrdPredefined;
        }
    }
}
