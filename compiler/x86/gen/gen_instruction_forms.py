#!/usr/bin/env python3
"""Writes the x86 assembler's form lists from instruction_forms.tab: the mnemonic names in
identifier order, one dispatch on the mnemonic identifier whose cases test the forms in order with
straight-line code, and a catalogue of every form (mnemonic, operand classes, form index) for the
tests.

Table syntax. A line that starts in the first column names one or more mnemonics, separated by
"|", each optionally followed by parameters k=v (Python integers). A name containing {cc} stands
for the thirty condition-code mnemonics (parameter cc), {pred} for the eight compare predicates
(parameter p). The indented lines that follow are the forms of every mnemonic of the header, in
trial order: "classes : actions", classes comma-separated or "-" for none. A parameter is a
number when written 0x... or as one digit, else hex bytes (dotted when several: 66.0F.58).
Inside an action, {expression} is evaluated with the parameters; a number is written as a hex
byte. "#" starts a comment.

Usage: gen_instruction_forms.py TABLE DISPATCH_OUTPUT CATALOGUE_OUTPUT
"""
import re
import sys

CONDITIONS = [("O", 0), ("NO", 1), ("B", 2), ("C", 2), ("NAE", 2), ("AE", 3), ("NB", 3), ("NC", 3),
              ("E", 4), ("Z", 4), ("NE", 5), ("NZ", 5), ("BE", 6), ("NA", 6), ("A", 7), ("NBE", 7),
              ("S", 8), ("NS", 9), ("P", 10), ("PE", 10), ("NP", 11), ("PO", 11), ("L", 12), ("NGE", 12),
              ("GE", 13), ("NL", 13), ("LE", 14), ("NG", 14), ("G", 15), ("NLE", 15)]
PREDICATES = ["EQ", "LT", "LE", "UNORD", "NEQ", "NLT", "NLE", "ORD"]

CLASSES = {
    "r8": "is_r(8)", "r16": "is_r(16)", "r32": "is_r(32)",
    "r/m8": "is_rm(8, 1)", "r/m16": "is_rm(16, 2)", "r/m32": "is_rm(32, 4)",
    "r32/m8": "is_rm(32, 1)", "r32/m16": "is_rm(32, 2)",
    "m": "is_m()", "m8": "is_m(1)", "m16": "is_m(2)", "m32": "is_m(4)", "m48": "is_m(6)", "m64": "is_m(8)",
    "m80": "is_m(10)", "m128": "is_m(16)", "m28": "is_m(28)", "m108": "is_m(108)", "m512": "is_m(512)",
    "mm": "is_mm()", "xmm": "is_xmm()", "mm/m64": "is_mm_m(8)",
    "xmm/m16": "is_xmm_m(2)", "xmm/m32": "is_xmm_m(4)", "xmm/m64": "is_xmm_m(8)", "xmm/m128": "is_xmm_m(16)",
    "moffs8": "is_moffs(1)", "moffs16": "is_moffs(2)", "moffs32": "is_moffs(4)",
    "imm8": "is_imm(1)", "imm16": "is_imm(2)", "imm32": "is_imm(4)", "simm8": "is_simm8()",
    "1": "is_value(1)", "3": "is_value(3)", "rel": "is_rel()", "branch": "is_branch()",
    "Sreg": "is_sreg()", "CRn": "is_crn()", "DRn": "is_drn()", "ST": "is_st0()", "ST(i)": "is_sti()",
}
for reg in ["AL", "AX", "EAX", "CL", "CX", "ECX", "DX", "CS", "DS", "ES", "FS", "GS", "SS", "XMM0"]:
    CLASSES[reg] = "is_register(T_%s)" % reg

WRAPPERS = {"rm", "rmx", "rm_nm", "rmx_nm", "rm_mb", "rmx_mb"}
MASKS = {"M_EAX", "M_ECX", "M_EDX", "M_EBX", "M_ESI", "M_EDI", "M_ESI_EDI", "M_EAX_EDX", "M_EAX_ECX_EDX",
         "M_ALL", "M_R", "M_R2"}
CPUID_MASK = "M_CPUID"  # EAX, EBX, ECX and EDX


def fail(line_no, text):
    sys.exit("instruction_forms.tab:%d: %s" % (line_no, text))


def expand_header(line, line_no):
    """The (name, parameters) pairs of a header line."""
    out = []
    for part in line.split("|"):
        words = part.split()
        if not words:
            fail(line_no, "empty mnemonic")
        name, params = words[0], {}
        for w in words[1:]:
            k, _, v = w.partition("=")
            # A number (0x... or one digit), else hex bytes, dotted when several (66.0F.58).
            params[k] = int(v, 0) if re.fullmatch(r"-?(0x[0-9A-Fa-f]+|[0-9])", v) else v.replace(".", " ")
        if "{cc}" in name:
            for suffix, code in CONDITIONS:
                out.append((name.replace("{cc}", suffix), dict(params, cc=code)))
        elif "{pred}" in name:
            for code, suffix in enumerate(PREDICATES):
                out.append((name.replace("{pred}", suffix), dict(params, p=code)))
        else:
            out.append((name, params))
    return out


def evaluate(text, params, line_no):
    def byte(m):
        try:
            v = eval(m.group(1), {}, dict(params))
        except Exception as e:  # noqa: BLE001 - a fault of the table
            fail(line_no, "cannot evaluate {%s}: %s" % (m.group(1), e))
        return v if isinstance(v, str) else "%02X" % v
    return re.sub(r"\{([^}]*)\}", byte, text)


def action_code(token, line_no):
    if token == "o16":
        return "set_override(0x66);"
    if token == "a16":
        return "set_override(0x67);"
    if token == "WAIT":
        return "set_override(0x9B);"
    if token == "dropfirst":
        return "drop_first();"
    if token == "droplast":
        return "drop_last();"
    if token in MASKS:
        return "modifies(%s);" % token
    if token == CPUID_MASK:
        return "modifies(M_EAX | M_ECX | M_EDX | M_EBX);"
    m = re.fullmatch(r"imm8=([0-9A-F]{2})", token)
    if m:
        return "append_imm8(0x%s);" % m.group(1)
    m = re.fullmatch(r"([0-9A-F]{2})", token)
    if m:
        return "emit(0x%s);" % m.group(1)
    m = re.fullmatch(r"([0-9A-F]{2})\+(r2|r|i)", token)
    if m:
        return "emit(static_cast<std::uint8_t>(0x%s + %s));" % (m.group(1), m.group(2))
    m = re.fullmatch(r"(\w+)/(r|[0-9A-F]{1,2})", token)
    if m and m.group(1) in WRAPPERS and (m.group(2) == "r" or int(m.group(2), 16) < 8):
        return "%s(%s);" % (m.group(1), m.group(2) if m.group(2) == "r" else int(m.group(2), 16))
    fail(line_no, "unknown action " + token)


def parse(path):
    mnemonics = []  # (name, [(classes, [actions])])
    current = None
    with open(path) as f:
        for line_no, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line:
                continue
            if not line[0].isspace():
                current = [(name, params, []) for name, params in expand_header(line, line_no)]
                mnemonics.extend(current)
                continue
            if current is None:
                fail(line_no, "form before any mnemonic")
            classes, sep, actions = line.partition(":")
            if not sep:
                fail(line_no, "form without ':'")
            class_list = [] if classes.strip() == "-" else [c.strip() for c in classes.split(",")]
            for c in class_list:
                if c not in CLASSES:
                    fail(line_no, "unknown class " + c)
            for name, params, forms in current:
                codes = [action_code(t, line_no) for t in evaluate(actions, params, line_no).split()]
                forms.append((class_list, codes))
    names = [m[0] for m in mnemonics]
    seen = set()
    for n in names:
        if n.upper() in seen:
            sys.exit("instruction_forms.tab: %s defined twice" % n)
        seen.add(n.upper())
    return mnemonics


def write_dispatch(mnemonics, path):
    out = ["// Generated by gen_instruction_forms.py from instruction_forms.tab; do not edit.",
           "// The mnemonics in identifier order (identifier = index + 1), then the forms of each",
           "// mnemonic as one case of a dispatch on its identifier, tested in trial order.",
           "inline constexpr int kMnemonicCount = %d;" % len(mnemonics),
           "inline constexpr const char* kMnemonicNames[kMnemonicCount] = {"]
    out += ['    "%s",' % m[0] for m in mnemonics]
    out += ["};", "", "int FormsOfMnemonic(std::int32_t id) {", "    switch (id) {"]
    for ident, (name, _params, forms) in enumerate(mnemonics, 1):
        out.append("        case %d:  // %s" % (ident, name))
        for position, (classes, codes) in enumerate(forms):
            tests = ["opcount == %d" % len(classes), "(reset_operant(), true)"]
            for k, c in enumerate(classes):
                tests.append(("(next_operant(), %s)" if k else "%s") % CLASSES[c])
            out.append("            if (%s) {" % " && ".join(tests))
            out.append("                matched_form = %d;" % position)
            out += ["                " + c for c in codes]
            out.append("                return 1;")
            out.append("            }")
        out.append("            return 0;")
    out += ["        default: return 0;", "    }", "}"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_catalogue(mnemonics, path):
    out = ["// Generated by gen_instruction_forms.py from instruction_forms.tab; do not edit.",
           "// Every form: mnemonic, operand classes (space-separated), position in its list."]
    for name, _params, forms in mnemonics:
        for k, (classes, _codes) in enumerate(forms):
            out.append('{"%s", "%s", %d},' % (name, " ".join(classes), k))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    mnemonics = parse(sys.argv[1])
    write_dispatch(mnemonics, sys.argv[2])
    write_catalogue(mnemonics, sys.argv[3])


if __name__ == "__main__":
    main()
