/*
 * Plays the compiler's part towards the assembler in tests. The callbacks in table append their
 * arguments to the global log recorded, and RecordLookup answers names from a fixed symbol list.
 * FixtureMatcher takes the place of the form lists and writes opcode bytes for a few instructions
 * into CHASM64::current. The fixtures clear the log and install a matcher before a test and put
 * the former one back after it; Assemble runs one statement, after which the test reads recorded.
 */
#include "assembler_recorder.h"

#include <cstring>

#include "assembler_errors.h"
#include "instruction_record.h"
#include "mnemonic_table.h"
#include "statement_state.h"
#include "symbol_tables.h"
#include "token_classification.h"

namespace asm_recorder {

int var2, var4, var8, record_var, label_sym, local_label, routine_sym, virtual_method, dynamic_method;
Log recorded;

namespace {

bool RecorderWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '@';
}

struct FakeSymbol {
    const char* name;
    void* context;  // the context in which the name is found; null: the ordinary scopes
    std::int64_t sym;
    std::int64_t value;
    std::int32_t size;
    std::int32_t flags;
    std::int32_t index;
    void* leaves_context;
};

// An address in user space is not negative as a signed 64-bit number, so symbol_lookup takes it
// for a symbol and not for one of the negative answer codes.
std::int64_t RecorderSymbolValue(void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); }

const std::vector<FakeSymbol>& RecorderSymbols() {
    // Register answers hold number * 256 + size code: 0x103 is register 1 with code 3, 8 << 3 = 64
    // bits, and 0x604 is register 6 with code 4, 128 bits.
    static const std::vector<FakeSymbol> symbols = {
        {"v2", nullptr, RecorderSymbolValue(&var2), 0, 2, 0, 0, nullptr},
        {"v4", nullptr, RecorderSymbolValue(&var4), 0, 4, 0, 0, nullptr},
        {"v8", nullptr, RecorderSymbolValue(&var8), 0, 8, 0, 0, nullptr},
        {"mov", nullptr, RecorderSymbolValue(&var4), 0, 4, 0, 0, nullptr},
        {"R", nullptr, RecorderSymbolValue(&record_var), 0, 16, 0, 0, &record_var},
        {"FXAREA", nullptr, RecorderSymbolValue(&record_var), 0, 512, 0, 0, nullptr},  // a size for PTR
        {"F", &record_var, -1, 8, 4, 0, 0, nullptr},                                   // a 4-byte field at offset 8
        {"K", nullptr, -1, 42, 0, 0, 0, nullptr},
        {"lbl", nullptr, RecorderSymbolValue(&label_sym), 0, -3, 0, 0, nullptr},
        {"@@L", nullptr, RecorderSymbolValue(&local_label), 0, -3, 0, 0, nullptr},
        {"proc", nullptr, RecorderSymbolValue(&routine_sym), 0, -3, 0, 0, nullptr},
        {"vm", nullptr, RecorderSymbolValue(&virtual_method), 0, -3, 0x40, 3, nullptr},
        {"dm", nullptr, RecorderSymbolValue(&dynamic_method), 0, -3, 0x80, 5, nullptr},
        {"regvar", nullptr, -4, 0x103, 8, 0, 0, nullptr},
        {"xmmvar", nullptr, -6, 0x604, 16, 0, 0, nullptr},
        {"frame", nullptr, -3, 16, 8, 0, 0, nullptr},
        {"stack", nullptr, -5, 40, 4, 0, 0, nullptr},
        {"absolute", nullptr, -2, 0x1000, 4, 0, 0, &record_var},  // its context is dropped
    };
    return symbols;
}

std::int32_t RecordLookup(const char* name, CHASM64::LookupRecord* record) {
    recorded.calls.push_back("lookup");
    // The context is logged here because it is overwritten further down; the log has to show the
    // one the lookup was asked in.
    recorded.lookups.push_back({name, record->context});
    // The name starts one character before the word, which may be a blank or an "&", so reading
    // begins at the second character.
    const char* first = name + 1;
    std::size_t n = 0;
    while (RecorderWordCharacter(first[n])) ++n;
    std::string word(first, n);
    const FakeSymbol* found = nullptr;
    for (const FakeSymbol& s : RecorderSymbols())
        if (word == s.name && s.context == record->context) found = &s;
    if (!found && record->context)  // not a member of the context: the ordinary scopes
        for (const FakeSymbol& s : RecorderSymbols())
            if (word == s.name && !s.context) found = &s;
    // Cleared before the early return too, so a name that is not found leaves no context behind
    // for the next lookup. The other fields then keep what the caller put there.
    record->context = nullptr;
    if (!found) return 0;
    record->sym = found->sym;
    record->value = found->value;
    record->size = found->size;
    record->sym_flags = found->flags;
    record->sym_index = found->index;
    record->context = found->leaves_context;
    return 0;
}

// The pointer is stored, not a copy of the text, so it has to be read while the text it points to
// still exists.
std::int32_t RecordLabel(const char* name) {
    recorded.calls.push_back("label");
    recorded.labels.push_back(name);
    return 0;
}

std::int32_t RecordByte(std::uint8_t b) {
    recorded.calls.push_back("byte");
    recorded.bytes.push_back(b);
    return 0;
}

std::int32_t RecordFixup(std::int32_t cls, void* symbol, std::int64_t addend, std::int32_t width) {
    recorded.calls.push_back("fixup");
    recorded.fixups.push_back({cls, symbol, addend, width});
    return 0;
}

std::int32_t RecordJump(std::int8_t opcode, void* target, std::int32_t addend) {
    recorded.calls.push_back("jump");
    recorded.jumps.push_back({opcode, target, addend});
    return 0;
}

// The arguments are dropped; the log shows just where in the call order this slot was used.
std::int32_t RecordFloat(std::uint8_t, std::uint8_t, std::int32_t) {
    recorded.calls.push_back("float");
    return 0;
}

std::int32_t RecordAlign(std::int32_t n) {
    recorded.calls.push_back("align");
    recorded.aligns.push_back(n);
    return 0;
}

std::int32_t RecordStack(std::int32_t) {
    recorded.calls.push_back("stack");
    return 0;
}

std::int32_t RecordPush(std::int32_t n) {
    recorded.calls.push_back("push");
    recorded.pushes.push_back(n);
    return 0;
}

std::int32_t RecordPrologue(std::int32_t directive, std::int32_t value) {
    recorded.calls.push_back("prologue");
    recorded.prologues.push_back({directive, value});
    return 0;
}

// The table is searched by name and the low byte of its hash: "NOP" sums to 78 + 79 + 80 = 237. A
// word that is not in the table gives -1.
std::int32_t RecorderMnemonic(const char* name) {
    const CHASM64::Operator* op = CHASM64::operators.find(name, static_cast<std::uint8_t>(CHASM64::HashName(name)));
    return op ? op->id : -1;
}

void RecorderOpcode(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) CHASM64::current.opcode[CHASM64::current.opcode_count++] = b;
}

bool RecorderIsMemory(const CHASM64::Expr& e) {
    return e.kind() == CHASM64::Expr::K_MEM || e.kind() == CHASM64::Expr::K_SYMBOL;
}

// MOV forms: EAX from a numeric absolute address (A1), r32 from memory (8B, RIP-relative), memory from imm32 (C7,
// RIP-relative), r64 from an address constant (REX.W B8+r).
bool RecorderMov() {
    using CHASM64::Expr;
    using CHASM64::ops;
    if (CHASM64::opcount != 2) return false;
    const Expr &a = ops[0], &b = ops[1];
    bool a32 = a.kind() == Expr::K_REG && a.reg().size == 32;
    bool numeric_moffs = b.kind() == Expr::K_MEM && b.is_abs_offset() && !b.symbol() && !b.reg();
    // This test has to come before the general load, because a numeric address is memory as well
    // and would be taken by the 8B form.
    if (a32 && a.reg().num == CHASM64::EAX && numeric_moffs) {
        RecorderOpcode({0xA1});
        return true;
    }
    if (a32 && RecorderIsMemory(b)) {
        // ModRM 0x05 is RIP-relative with a 4-byte displacement, and the register number goes into
        // bits 3 to 5: ECX (1) gives 0x0D.
        RecorderOpcode({0x8B, static_cast<std::uint8_t>(0x05 | a.reg().num << 3)});
        CHASM64::current.disp.size = 4;
        return true;
    }
    if (RecorderIsMemory(a) && b.kind() == Expr::K_VALUE && (a.type() == 4 || a.untyped())) {
        RecorderOpcode({0xC7, 0x05});
        CHASM64::current.disp.size = 4;
        ops[1].set_type(4);
        return true;
    }
    if (a.kind() == Expr::K_REG && a.reg().size == 64 && b.kind() == Expr::K_OFFSET) {
        // 0x48 is REX.W and the register number is added to the opcode: RCX (1) gives 48 B9.
        RecorderOpcode({0x48, static_cast<std::uint8_t>(0xB8 + a.reg().num)});
        return true;
    }
    return false;
}

}  // namespace

// The entries are matched to the slots by position, so their order must follow the fields of
// AsmCallbacks.
const CHASM64::AsmCallbacks table = {RecordLookup, RecordLabel, RecordByte,  RecordFixup, RecordJump,
                                     RecordFloat,  RecordAlign, RecordStack, RecordPush,  RecordPrologue};

bool FixtureMatcher() {
    std::int32_t id = CHASM64::current_operator;
    if (id == RecorderMnemonic("NOP") && CHASM64::opcount == 0) {
        RecorderOpcode({0x90});
    } else if (id == RecorderMnemonic("MOVSB") && CHASM64::opcount == 0) {
        RecorderOpcode({0xA4});
    } else if (id == RecorderMnemonic("CMPSB") && CHASM64::opcount == 0) {
        RecorderOpcode({0xA6});
    } else if (id == RecorderMnemonic("JMP") && CHASM64::opcount == 1 &&
               CHASM64::ops[0].kind() == CHASM64::Expr::K_SYMBOL) {
        // A branch form leaves more than an opcode: the operand is marked relative and the fixup
        // class is changed. clear_current puts FC_SELF back for the next statement.
        CHASM64::ops[0].set_relative();
        CHASM64::fixup_class = CHASM64::FC_BRANCH;
        RecorderOpcode({0xEB});
    } else if (id == RecorderMnemonic("MOV")) {
        return RecorderMov();
    } else if (id == RecorderMnemonic("LEA")) {
        RecorderOpcode({0x8D});
    } else if (id == RecorderMnemonic("CMPXCHG")) {
        // The three prefix fields get different bytes, so the recorded bytes show in which order
        // they were written.
        CHASM64::current.wait_prefix = 0x9B;
        CHASM64::current.addr_prefix = 0x67;
        CHASM64::current.size_prefix = 0x66;
        RecorderOpcode({0x0F, 0xB1, 0x08});
    } else {
        return false;
    }
    return true;
}

void AsmStatementTest::SetUp() {
    recorded = Log();
    previous_ = CHASM64::set_instruction_matcher(FixtureMatcher);
}

void AsmFormsTest::SetUp() {
    // The base runs first so that previous_ holds the matcher from before the test; TearDown then
    // restores that one.
    AsmStatementTest::SetUp();
    CHASM64::set_instruction_matcher(nullptr);
}

void AsmStatementTest::TearDown() { CHASM64::set_instruction_matcher(previous_); }

std::int32_t AsmStatementTest::Assemble(const std::string& text, std::uint16_t flags) {
    // Names are handed to the callbacks from one character before the word, so the first word
    // needs a character in front of it. The length passed on does not count that blank.
    buffer_ = " " + text;
    text_ = buffer_.data() + 1;
    line_ = {text_, static_cast<std::int32_t>(text.size()), 0};
    return CHASM64::ASSEMBLE64(&table, &line_, flags);
}

}  // namespace asm_recorder
