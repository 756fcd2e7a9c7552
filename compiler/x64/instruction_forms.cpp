#include "instruction_forms.h"

#include <array>
#include <cstdlib>

#include "assembler_errors.h"
#include "code_output.h"
#include "instruction_encoding.h"
#include "mnemonic_table.h"
#include "operand_rules.h"
#include "statement_state.h"
#include "symbol_tables.h"
#include "token_classification.h"

namespace CHASM64 {

Form Form::with_o16() const {
    Form f = *this;
    f.o16 = true;
    return f;
}

Form Form::with_a32() const {
    Form f = *this;
    f.a32 = true;
    return f;
}

Form Form::with_wait() const {
    Form f = *this;
    f.wait = true;
    return f;
}

Form Form::with_prefix(std::uint8_t b) const {
    Form f = *this;
    f.mandatory = b;
    return f;
}

Form Form::with_rex(FormRex policy) const {
    Form f = *this;
    f.rex = policy;
    return f;
}

namespace {

Form FormWithRole(Form f, FormRole role) {
    f.role = role;
    if (f.rex == FormRex::kNone) f.rex = FormRex::kAuto;
    return f;
}

}  // namespace

Form Form::reg1st() const { return FormWithRole(*this, FormRole::kReg1st); }
Form Form::reg2nd() const { return FormWithRole(*this, FormRole::kReg2nd); }

Form Form::digit_of(std::uint8_t d) const {
    Form f = FormWithRole(*this, FormRole::kDigit);
    f.digit = d;
    return f;
}

Form Form::plus_first() const {
    Form f = *this;
    f.plus = FormRegister::kFirst;
    return f;
}

Form Form::plus_second() const {
    Form f = *this;
    f.plus = FormRegister::kSecond;
    return f;
}

Form Form::plus_stack() const {
    Form f = *this;
    f.plus = FormRegister::kStack;
    return f;
}

Form Form::marks_destination() const {
    Form f = *this;
    f.marks = FormMarks::kDestination;
    return f;
}

Form Form::marks_both() const {
    Form f = *this;
    f.marks = FormMarks::kBoth;
    return f;
}

Form Form::marking(std::uint8_t mask) const {
    Form f = *this;
    f.implicit[f.implicit[0] ? 1 : 0] = mask;
    return f;
}

Form Form::with_edit(FormEdit e) const {
    Form f = *this;
    f.edit = e;
    return f;
}

Form Form::appending(std::uint8_t imm8) const {
    Form f = *this;
    f.edit = FormEdit::kAppendImm8;
    f.appended = imm8;
    return f;
}

Form Form::with_absolute() const {
    Form f = *this;
    f.absolute = true;
    return f;
}

Form Form::with_push() const {
    Form f = *this;
    f.push = true;
    return f;
}

Form form(const char* classes, std::initializer_list<std::uint8_t> opcode) {
    return form(classes, std::vector<std::uint8_t>(opcode));
}

Form form(const char* classes, const std::vector<std::uint8_t>& opcode) {
    Form f;
    f.rule = static_cast<std::int16_t>(*classes ? operand_rule_number(classes) : kNoOperandRule);
    if (f.rule == -1 && *classes) std::abort();
    if (opcode.size() > sizeof f.opcode) std::abort();
    for (std::uint8_t b : opcode) f.opcode[f.opcode_count++] = b;
    return f;
}

namespace {

using FormLists = std::array<std::vector<Form>, kMnemonicCount + 1>;

FormLists& FormListsOfMnemonics() {
    static FormLists lists;
    return lists;
}

const FormLists& DefinedFormLists() {
    static const FormLists& lists = []() -> const FormLists& {
        initialize_tables();
        define_general_forms();
        define_x87_forms();
        define_vector_forms();
        return FormListsOfMnemonics();
    }();
    return lists;
}

std::vector<Form>& FormListOf(const char* mnemonic) {
    initialize_tables();
    const Operator* op = operators.find(mnemonic, static_cast<std::uint8_t>(HashName(mnemonic)));
    if (!op || op->id < 1 || op->id > kMnemonicCount) std::abort();
    return FormListsOfMnemonics()[op->id];
}

void FormDropOperand(int k) {
    for (int n = k; n + 1 < opcount; ++n) ops[n] = ops[n + 1];
    --opcount;
}

EmitModRMFlags FormRexFlags(FormRex policy) {
    switch (policy) {
        case FormRex::kForced: return kRexWAlways;
        case FormRex::kNever: return kRexWNever;
        default: return kRexWAutomatic;
    }
}

// The REX pass and the ModRM pass of one form see the same role, flags and value r.
void FormModRMStep(const Form& f, bool rex_pass) {
    bool x = f.role != FormRole::kReg1st;
    std::uint32_t value = f.role == FormRole::kDigit ? f.digit : r;
    bool m = f.marks == FormMarks::kBoth || (f.marks == FormMarks::kDestination && !x);
    bool mb = f.marks == FormMarks::kBoth || (f.marks == FormMarks::kDestination && x);
    emit_mod_rm_sib_rex(x, m && !rex_pass, mb && !rex_pass, rex_pass, value, FormRexFlags(f.rex));
}

// The appended operand is a plain byte constant; the statement grammar leaves room for it, as the
// forms that append take at most two operands.
void FormAppendImm8(std::uint8_t value) {
    if (opcount >= 3) error(kInvalidOperands);
    Expr& e = ops[opcount++];
    e = Expr();
    e.set_value(value);
    e.set_type(1);
}

void FormApply(const Form& f) {
    if (f.edit == FormEdit::kDropFirst) FormDropOperand(0);
    if (f.edit == FormEdit::kDropLast) --opcount;
    if (f.wait) set_override(0x9B);
    if (f.o16) set_override(0x66);
    if (f.a32) set_override(0x67);
    if (f.push) note_push(ops[0].reg().num);
    if (f.mandatory) emit(f.mandatory);
    std::uint8_t& plus = f.plus == FormRegister::kSecond ? r2 : f.plus == FormRegister::kStack ? i : r;
    switch (f.rex) {
        case FormRex::kNone: break;
        case FormRex::kFixed: rex_w(plus); break;
        case FormRex::kBOnly: rex_b(plus); break;
        case FormRex::kControl: rex_rmc(ops[0].reg().cls == RC_GENERAL ? r : r2); break;
        default:
            if (f.role != FormRole::kNone) FormModRMStep(f, true);
            break;
    }
    for (int k = 0; k < f.opcode_count; ++k) {
        std::uint8_t b = f.opcode[k];
        if (k + 1 == f.opcode_count && f.plus != FormRegister::kNone) b = static_cast<std::uint8_t>(b + (plus & 7));
        emit(b);
    }
    if (f.role != FormRole::kNone) FormModRMStep(f, false);
    for (std::uint8_t mask : f.implicit)
        if (mask) modifies(mask);
    if (f.absolute) make_abs(0);
    if (f.edit == FormEdit::kAppendImm8) FormAppendImm8(f.appended);
    if (f.edit == FormEdit::kWidthOnly)
        for (int k = 0; k < opcount; ++k)
            if (indirect(ops[k])) ops[k].clear();  // the segment override stays for the writer
}

}  // namespace

void add_forms(const char* mnemonic, std::initializer_list<Form> forms) {
    std::vector<Form>& list = FormListOf(mnemonic);
    list.insert(list.end(), forms.begin(), forms.end());
}

void add_forms(const char* mnemonic, const std::vector<Form>& forms) {
    std::vector<Form>& list = FormListOf(mnemonic);
    list.insert(list.end(), forms.begin(), forms.end());
}

bool match_instruction_forms() {
    std::int32_t id = current_operator;
    if (id < 1 || id > kMnemonicCount) return false;
    for (const Form& f : DefinedFormLists()[id]) {
        if (!operant_rule(f.rule)) continue;
        FormApply(f);
        return true;
    }
    return false;
}

}  // namespace CHASM64
