// The sum of two operands (a + b) and the scaled index register (register * scale).
#include "assembler_errors.h"
#include "operand_record.h"

namespace CHASM {

namespace {

bool SumIsSymbolic(const Expr& e) { return e.kind == Expr::K_ADDRESS || e.kind == Expr::K_SYMBOL; }

std::int32_t SumOfAddresses(std::int32_t a, std::int64_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A memory reference at register r plus displacement.
Expr SumMemoryAt(const ScaledRegister& r, std::int64_t displacement) {
    Expr m;
    m.kind = Expr::K_MEM;
    m.reg = r;
    m.address = static_cast<std::int32_t>(displacement);
    return m;
}

// m takes s's symbol and method data.
void SumTakeSymbol(Expr& m, const Expr& s) {
    m.symbol = s.symbol;
    m.method_flags = s.method_flags;
    m.method_index = s.method_index;
}

// Puts r in the first free address-register place of m; code 1 when both are taken.
void SumAddRegister(Expr& m, const ScaledRegister& r) {
    if (!m.reg)
        m.reg = r;
    else if (!m.reg2)
        m.reg2 = r;
    else
        error(kSyntaxError);
}

// The registers of both memory references, in order, in the two places; a third is code 7.
void SumMergeRegisters(Expr& m, const Expr& a, const Expr& b) {
    const ScaledRegister* all[4] = {&a.reg, &a.reg2, &b.reg, &b.reg2};
    ScaledRegister places[2];
    int n = 0;
    for (const ScaledRegister* r : all) {
        if (!*r) continue;
        if (n == 2) error(kRegisterCombination);
        places[n++] = *r;
    }
    m.reg = places[0];
    m.reg2 = places[1];
}

// The sum when a and b are both present; the order matters only for register places.
Expr SumOfKinds(const Expr& a, const Expr& b) {
    using K = Expr::Kind;
    const K ka = static_cast<K>(a.kind), kb = static_cast<K>(b.kind);
    if (ka == Expr::K_CONST && kb == Expr::K_CONST) {
        Expr c = a;
        c.value = static_cast<std::int64_t>(static_cast<std::uint64_t>(a.value) + static_cast<std::uint64_t>(b.value));
        return c;
    }
    if (ka == Expr::K_REG && kb == Expr::K_REG) {
        Expr m = SumMemoryAt(a.reg, 0);
        m.reg2 = b.reg;
        return m;
    }
    if (ka == Expr::K_MEM && kb == Expr::K_MEM) {
        if (a.symbol && b.symbol) error(kRelocatableSum);
        Expr m = a.symbol ? a : b;
        SumMergeRegisters(m, a, b);
        m.address = SumOfAddresses(a.address, b.address);
        return m;
    }
    // The remaining pairs are symmetric: one side of each kind.
    const Expr* one[6] = {};
    one[ka] = &a;
    one[kb] = &b;
    const Expr* c = one[Expr::K_CONST];
    const Expr* r = one[Expr::K_REG];
    const Expr* m = one[Expr::K_MEM];
    const Expr* s = SumIsSymbolic(a) ? &a : SumIsSymbolic(b) ? &b : nullptr;
    if (c && r) return SumMemoryAt(r->reg, c->value);
    if (c && m) {
        Expr sum = *m;
        sum.address = SumOfAddresses(m->address, c->value);
        return sum;
    }
    if (r && m) {
        Expr sum = *m;
        if (r == &a && m->reg) {
            // The left register comes first, so it is the index candidate.
            if (m->reg2) error(kSyntaxError);
            sum.reg2 = m->reg;
            sum.reg = r->reg;
        } else {
            SumAddRegister(sum, r->reg);
        }
        return sum;
    }
    if (c && s) {
        Expr sum = *s;
        sum.address = SumOfAddresses(s->address, c->value);
        return sum;
    }
    if (r && s) {
        if (s->kind == Expr::K_ADDRESS) error(kSyntaxError);
        Expr sum = SumMemoryAt(r->reg, s->address);
        SumTakeSymbol(sum, *s);
        return sum;
    }
    if (m && s) {
        if (m->symbol) error(kRelocatableSum);
        Expr sum = *m;
        sum.kind = Expr::K_MEM;
        SumTakeSymbol(sum, *s);
        sum.address = SumOfAddresses(m->address, s->address);
        return sum;
    }
    if (SumIsSymbolic(a) && SumIsSymbolic(b)) error(kRelocatableSum);
    error(kSyntaxError);
}

}  // namespace

void Expr::add_to(const Expr& b) {
    if (b.kind == K_NONE) return;
    if (kind == K_NONE) {
        *this = b;
        return;
    }
    Expr sum = SumOfKinds(*this, b);
    // A register's size is no memory size: like [register], a memory reference built on a left
    // register is untyped.
    sum.type = kind == K_REG && sum.kind == K_MEM ? 0 : type;
    sum.segment = segment;
    sum.flags = flags;
    *this = sum;
}

bool Expr::scale_by(const Expr& b) {
    const Expr* r = kind == K_REG ? this : b.kind == K_REG ? &b : nullptr;
    const Expr* c = kind == K_REG ? &b : this;
    if (!r || c->kind != K_CONST) return false;
    std::int64_t scale = c->value;
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) error(kBadScale);
    Expr m = SumMemoryAt(r->reg, 0);
    m.reg.scale = static_cast<std::uint8_t>(scale);
    *this = m;
    return true;
}

}  // namespace CHASM
