#include "assembler_test_support.h"

#include <cstdio>
#include <cstring>

#include "assemble_statement.h"
#include "assembler_errors.h"
#include "expression_grammar.h"
#include "registers.h"
#include "statement_state.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace x86asm_test {

int var1, var2, var4, var8, rec, label_sym, virtual_method, dynamic_method, routine;
Recorded recorded;

namespace {

std::string statement_text;  // kept alive while a statement is scanned

void SupportAnswer(CHASM::LookupRecord* r, std::intptr_t kind, std::int32_t value, std::int32_t size) {
    r->kind = kind;
    r->value = value;
    r->size = size;
}

// Names: var1..var8 symbols of that size; rec a record (its scope kept) with fields f0 (offset 0,
// 4 bytes) and f2 (offset 2, 2 bytes); local (frame -8, 4 bytes); regvar (EBX, 4 bytes) and
// regvar8 (CL); abs (absolute 1000H, 2 bytes); ten (constant 10); inttype (a 4-byte type);
// where (kind 0 at 2000H, 4 bytes); vm (virtual method, slot 3); dm (dynamic method, index 7);
// lbl a label; proc a routine (size -3, as routines and labels are answered); varoff var4 plus 8.
std::int32_t SupportLookup(CHASM::LookupRecord* r, const char* name) {
    recorded.names.push_back((name[0] == '&' ? "&" : "?") + std::string(name + 1));
    recorded.contexts.push_back(r->context);
    const char* n = name + 1;
    auto sym = [](int& s) { return reinterpret_cast<std::intptr_t>(&s); };
    if (r->context) {
        r->context = 0;
        if (!std::strcmp(n, "f0")) return SupportAnswer(r, CHASM::kLookupConstant, 0, 4), 0;
        if (!std::strcmp(n, "f2")) return SupportAnswer(r, CHASM::kLookupConstant, 2, 2), 0;
    }
    if (!std::strcmp(n, "var1"))
        SupportAnswer(r, sym(var1), 0, 1);
    else if (!std::strcmp(n, "var2"))
        SupportAnswer(r, sym(var2), 0, 2);
    else if (!std::strcmp(n, "var4") || !std::strcmp(n, "lock") || !std::strcmp(n, "EAX"))
        SupportAnswer(r, sym(var4), 0, 4);
    else if (!std::strcmp(n, "var8"))
        SupportAnswer(r, sym(var8), 0, 8);
    else if (!std::strcmp(n, "varoff"))
        SupportAnswer(r, sym(var4), 8, 4);
    else if (!std::strcmp(n, "rec")) {
        SupportAnswer(r, sym(rec), 0, 6);
        r->context = 1;
    } else if (!std::strcmp(n, "local"))
        SupportAnswer(r, CHASM::kLookupFrame, -8, 4);
    else if (!std::strcmp(n, "regvar"))
        SupportAnswer(r, CHASM::kLookupRegister, CHASM::R_EBX << 8 | 2, 4);
    else if (!std::strcmp(n, "regvar8"))
        SupportAnswer(r, CHASM::kLookupRegister, CHASM::R_ECX << 8 | 0, 1);
    else if (!std::strcmp(n, "abs"))
        SupportAnswer(r, CHASM::kLookupAbsolute, 0x1000, 2);
    else if (!std::strcmp(n, "ten"))
        SupportAnswer(r, CHASM::kLookupConstant, 10, 0);
    else if (!std::strcmp(n, "inttype"))
        SupportAnswer(r, CHASM::kLookupNone, 0, 4);
    else if (!std::strcmp(n, "where"))
        SupportAnswer(r, CHASM::kLookupNone, 0x2000, 4);
    else if (!std::strcmp(n, "vm")) {
        SupportAnswer(r, sym(virtual_method), 0, 0);
        r->method_flags = CHASM::kVirtualMethod;
        r->method_index = 3;
    } else if (!std::strcmp(n, "dm")) {
        SupportAnswer(r, sym(dynamic_method), 0, 0);
        r->method_flags = CHASM::kDynamicMethod;
        r->method_index = 7;
    } else if (!std::strcmp(n, "lbl"))
        SupportAnswer(r, sym(label_sym), 0, 0);
    else if (!std::strcmp(n, "proc"))
        SupportAnswer(r, sym(routine), 0, -3);
    else
        SupportAnswer(r, CHASM::kLookupConstant, 0, 0);
    return 0;
}

std::string SupportHex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

std::int32_t SupportByte(std::uint8_t b) {
    recorded.bytes.push_back(b);
    recorded.events.push_back("byte " + SupportHex(b));
    return 0;
}

std::int32_t SupportFixup(std::int32_t low, std::int32_t high, void* symbol, std::int32_t cls) {
    recorded.fixups.push_back({low, high, symbol, cls});
    recorded.events.push_back("fixup");
    return 0;
}

std::int32_t SupportLabel(const char* name) {
    recorded.labels.push_back((name[0] == '&' ? "&" : "?") + std::string(name + 1));
    recorded.events.push_back("label");
    return 0;
}

std::int32_t SupportJump(std::int32_t offset, void* symbol, std::uint8_t opcode) {
    recorded.jumps.push_back({offset, symbol, opcode});
    recorded.events.push_back("jump " + SupportHex(opcode));
    return 0;
}

std::int32_t SupportAlign(std::int32_t alignment) {
    recorded.alignments.push_back(alignment);
    recorded.events.push_back("align");
    return 0;
}

template <class F>
Outcome SupportRun(F f) {
    Outcome o;
    try {
        o.result = f();
    } catch (const CHASM::Error& e) {
        o.error = e.code;
    }
    return o;
}

}  // namespace

// The slots the assembler never calls stay empty.
const CHASM::AsmCallbacks recording_table = {SupportLookup, SupportLabel, SupportByte, SupportFixup, SupportJump,
                                             nullptr,       SupportAlign, nullptr,     nullptr,      nullptr};

void start_statement(const std::string& text, bool at_instruction) {
    CHASM::initialize_tokens();
    CHASM::callBlk = &recording_table;
    CHASM::clear_current();
    CHASM::expect_operator = at_instruction;
    statement_text = text;
    CHASM::Tokens::init(statement_text.data(), static_cast<std::int32_t>(statement_text.size()));
    CHASM::next_token();
}

Assembled assemble(const std::string& text, std::uint32_t flags) {
    statement_text = text;
    CHASM::AsmStatement statement{statement_text.data(), static_cast<std::int32_t>(statement_text.size()), 0};
    Assembled a;
    a.result = CHASM::ASSEMBLE32(flags, &statement, &recording_table);
    a.rest = statement_text.substr(static_cast<std::size_t>(statement.text - statement_text.data()));
    a.modified = statement.modified;
    return a;
}

Outcome parse_operands(const std::string& text) {
    start_statement(text);
    return SupportRun([] { return CHASM::operants(); });
}

Outcome parse_data(int (*list)(), const std::string& text) {
    start_statement(text);
    return SupportRun(list);
}

void AssemblerTest::SetUp() { recorded = Recorded(); }

}  // namespace x86asm_test
