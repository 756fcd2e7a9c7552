// The test interpreter of routine trees.

#include "tree_interpreter.h"

#include <cstring>

#include "memory.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Ends a run whose tree loops forever. Executed statements and passes of while loops both count
// towards it.
constexpr long kStepLimit = 2000000;

// Sizes of 1 to 8 bytes are taken as they are; a missing type or any other size counts as 4 bytes.
// It is meant for single values, so Bytes and SymAddr read the type's size themselves.
int SizeOf(TypeRecord* t) { return t && t->size > 0 && t->size <= 8 ? t->size : 4; }
// An ordinal is signed when its lower bound is negative, so a type starting at 0 is loaded without
// sign extension. A missing type counts as signed.
bool SignedType(TypeRecord* t) { return !t || t->form == kFormInt64 || (t->form <= kFormInteger && t->ord.low < 0); }

// Wraps a 64-bit result to the width of its type: 200 in one byte becomes -56 when signed and
// stays 200 when unsigned.
std::int64_t Narrow(std::int64_t v, TypeRecord* t) {
    switch (SizeOf(t)) {
        case 1:
            return SignedType(t) ? std::int64_t{static_cast<std::int8_t>(v)}
                                 : std::int64_t{static_cast<std::uint8_t>(v)};
        case 2:
            return SignedType(t) ? std::int64_t{static_cast<std::int16_t>(v)}
                                 : std::int64_t{static_cast<std::uint16_t>(v)};
        case 4:
            return SignedType(t) ? std::int64_t{static_cast<std::int32_t>(v)}
                                 : std::int64_t{static_cast<std::uint32_t>(v)};
        default: return v;
    }
}

}  // namespace

// Addresses and contents follow from the order of the variables and the seed alone, which is what
// lets two runs be compared. Symbols met later, such as temporaries, get addresses after these and
// read as zero until stored.
TreeInterpreter::TreeInterpreter(const std::vector<Symbol*>& variables, std::uint32_t seed) : memory(1 << 16, 0) {
    std::uint32_t state = seed * 2654435761u + 1;
    for (Symbol* s : variables) {
        std::uint32_t at = SymAddr(s);
        int size = s->type && s->type->size > 0 ? s->type->size : 4;
        for (int i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            memory[at + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(state >> 16);
        }
    }
}

// Reserves room at a symbol's first use and gives the same address from then on. Sizes are rounded
// up to 8, so a 4-byte variable takes 8 bytes and a 40-byte array 40.
std::uint32_t TreeInterpreter::SymAddr(Symbol* s) {
    auto found = layout.find(s);
    if (found != layout.end()) return found->second;
    std::uint32_t size = s->type && s->type->size > 0 ? static_cast<std::uint32_t>(s->type->size) : 4;
    std::uint32_t at = next;
    next += (size + 7) & ~7u;
    layout[s] = at;
    return at;
}

std::vector<std::uint8_t> TreeInterpreter::Bytes(Symbol* variable) {
    std::uint32_t at = SymAddr(variable);
    std::uint32_t size =
        variable->type && variable->type->size > 0 ? static_cast<std::uint32_t>(variable->type->size) : 4;
    return {memory.begin() + at, memory.begin() + at + size};
}

void TreeInterpreter::Fail(const std::string& why, Node* n) {
    // Only the first failure is kept, since later ones usually follow from it.
    if (failed) return;
    failed = true;
    error = why + " (kind " + std::to_string(n ? int{n->kind} : -1) + ")";
}

std::int64_t TreeInterpreter::Load(std::uint32_t address, int size, bool isSigned) {
    if (address + static_cast<std::uint32_t>(size) > memory.size()) {
        Fail("load outside memory", nullptr);
        return 0;
    }
    std::uint64_t v = 0;
    std::memcpy(&v, &memory[address], static_cast<std::size_t>(size));
    if (isSigned && size < 8) {
        // Sign extension by hand: for the byte 0xFF the sign bit is 0x80, and the mask sets all
        // bits above the lowest eight, giving -1.
        std::uint64_t sign = std::uint64_t{1} << (size * 8 - 1);
        if (v & sign) v |= ~((sign << 1) - 1);
    }
    return static_cast<std::int64_t>(v);
}

void TreeInterpreter::StoreValue(std::uint32_t address, int size, std::int64_t value) {
    if (address + static_cast<std::uint32_t>(size) > memory.size()) {
        Fail("store outside memory", nullptr);
        return;
    }
    std::memcpy(&memory[address], &value, static_cast<std::size_t>(size));
}

// Gives the address of a location without reading it; Eval loads from there. Offsets are added
// modulo 2^32, so a negative one works: for a[i] with offset -4, shift 2 and i = 3 the result is a
// - 4 + 12 = a + 8.
std::uint32_t TreeInterpreter::Addr(Node* n) {
    if (!n) {
        Fail("no location", n);
        return 0;
    }
    if (IsSymbolLeaf(n)) return SymAddr(NodeSym(n));
    switch (n->kind) {
        case kNodeField: return Addr(n->op2) + static_cast<std::uint32_t>(n->ivalue);
        // The operand is evaluated, not located: its value is the pointer.
        case kNodeIndir: return static_cast<std::uint32_t>(Eval(n->op2)) + static_cast<std::uint32_t>(n->ivalue);
        case kNodeFieldLike:
        case kNodeElement: {
            std::uint32_t a = Addr(n->op2) + static_cast<std::uint32_t>(n->ivalue);
            if (n->op3) a += static_cast<std::uint32_t>(Eval(n->op3)) << reinterpret_cast<std::uintptr_t>(n->op4);
            return a;
        }
        case kNodeCommonSub: return Addr(n->op2);
        default: Fail("not a location", n); return 0;
    }
}

std::int64_t TreeInterpreter::Eval(Node* n) {
    if (failed || !n) {
        Fail("no value", n);
        return 0;
    }
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        if (s->kind > kSymValParam) Fail("symbol kind " + std::to_string(int{s->kind}), n);
        return Load(SymAddr(s), SizeOf(s->type), SignedType(s->type));
    }
    TypeRecord* t = n->type;
    // Operators work in 64 bits and the result is then wrapped to the node's type, so in a signed
    // 32-bit type 2147483647 + 1 gives -2147483648.
    auto two = [&](auto op) { return Narrow(op(Eval(n->op1), Eval(n->op2)), t); };
    switch (n->kind) {
        case kNodeConst: {
            // An Int64 constant is read as all eight bytes of value; other constants come from
            // ivalue.
            if (t && t->form == kFormInt64) {
                std::int64_t v = 0;
                std::memcpy(&v, n->value, sizeof v);
                return v;
            }
            return Narrow(n->ivalue, t);
        }
        case kNodeField:
        case kNodeIndir:
        case kNodeFieldLike:
        case kNodeElement: return Load(Addr(n), SizeOf(t), SignedType(t));
        case kNodeAddressOf: return Addr(n->op1);
        case 42: return two([](std::int64_t a, std::int64_t b) { return a + b; });
        case 43: return two([](std::int64_t a, std::int64_t b) { return a - b; });
        case 44: return two([](std::int64_t a, std::int64_t b) { return a * b; });
        // A zero divisor gives 0 instead of stopping the test program.
        case 45: return two([](std::int64_t a, std::int64_t b) { return b == 0 ? 0 : a / b; });
        case 46: return two([](std::int64_t a, std::int64_t b) { return b == 0 ? 0 : a % b; });
        case 47: return two([](std::int64_t a, std::int64_t b) { return a & b; });
        case 48: return two([](std::int64_t a, std::int64_t b) { return a | b; });
        case 49: return two([](std::int64_t a, std::int64_t b) { return a ^ b; });
        case 64: return Narrow(-Eval(n->op1), t);
        case 65: return Narrow(~Eval(n->op1), t);
        case 113: return Eval(n->op1) ? 0 : 1;
        // The right operand is evaluated only when the left one does not settle the result, so its
        // range checks and temporaries are left alone otherwise.
        case 111: return Eval(n->op1) ? (Eval(n->op2) != 0) : 0;
        case 112: return Eval(n->op1) ? 1 : (Eval(n->op2) != 0);
        case 114: return Eval(n->op1) == Eval(n->op2);
        case 115: return Eval(n->op1) != Eval(n->op2);
        case 116: return Eval(n->op1) < Eval(n->op2);
        case 117: return Eval(n->op1) <= Eval(n->op2);
        case 118: return Eval(n->op1) > Eval(n->op2);
        case 119: return Eval(n->op1) >= Eval(n->op2);
        case kNodeConvert: return Narrow(Eval(n->op1), t);
        case kNodeRangeCheck: {
            std::int64_t v = Eval(n->op1);
            // A failed check is recorded and the value still passes through, so the run continues
            // and the caller can compare the events of two runs.
            if (t && (v < t->ord.low || v > t->ord.high)) events.push_back("range " + std::to_string(v));
            return v;
        }
        case kNodeNop:
        case 175: return Eval(n->op1);
        case kNodeCommonSub: {
            Symbol* temp = NodeSym(n->op1);
            // The first node evaluated for a temporary becomes its defining one: it computes op2
            // and stores the result. Other nodes with that temporary load the stored value. When
            // the defining node is reached again, as on the next pass of a loop, it computes anew.
            auto found = definingBinding.find(temp);
            if (found == definingBinding.end()) found = definingBinding.emplace(temp, n).first;
            if (found->second != n) return Load(SymAddr(temp), SizeOf(temp->type), SignedType(temp->type));
            std::int64_t v = Eval(n->op2);
            StoreValue(SymAddr(temp), SizeOf(temp->type), v);
            return v;
        }
        default: Fail("expression", n); return 0;
    }
}

void TreeInterpreter::Exec(Node* n) {
    // While a break (1) or continue (2) is pending, every statement is skipped until the enclosing
    // loop clears it.
    if (failed || !n || breaking) return;
    if (++steps > kStepLimit) {
        Fail("too many steps", n);
        return;
    }
    if (n->kind >= 52 && n->kind <= 61) {
        static constexpr std::uint8_t kOperator[] = {42, 43, 44, 45, 46, 47, 48, 49};
        // The address and the old value are taken once, before the right side is evaluated.
        std::uint32_t at = Addr(n->op1);
        TypeRecord* t = NodeTypeOf(n->op1);
        std::int64_t a = Load(at, SizeOf(t), SignedType(t));
        std::int64_t b = Eval(n->op2);
        std::int64_t r = 0;
        // Has to come before the lookup, as the table has eight entries: kinds 52 to 59 map to
        // operators 42 to 49, while 60 and 61 fail.
        if (n->kind - 52 >= 8) {
            Fail("shift assignment", n);
            return;
        }
        switch (kOperator[n->kind - 52]) {
            case 42: r = a + b; break;
            case 43: r = a - b; break;
            case 44: r = a * b; break;
            case 45: r = b == 0 ? 0 : a / b; break;
            case 46: r = b == 0 ? 0 : a % b; break;
            case 47: r = a & b; break;
            case 48: r = a | b; break;
            default: r = a ^ b; break;
        }
        StoreValue(at, SizeOf(t), r);
        return;
    }
    switch (n->kind) {
        case kNodeEmpty: return;
        case kNodeStmtList:
            for (Node* s = n->op1; s && !breaking; s = s->op4) Exec(s);
            return;
        case 35:
        case 36:
        case 37:
        case 38: {
            std::int64_t v = Eval(n->op2);
            TypeRecord* t = NodeTypeOf(n->op1);
            StoreValue(Addr(n->op1), SizeOf(t), v);
            return;
        }
        case kNodeNop:
        case 175: Eval(n->op1); return;
        case kNodeIf:
            if (Eval(n->op1)) Exec(n->op2);
            return;
        case kNodeIfElse:
            if (Eval(n->op1))
                Exec(n->op2);
            else
                Exec(n->elsePart);
            return;
        case kNodeWhile:
            // A break ends the loop, and a continue is cleared so that the next pass executes
            // again. Passes are counted here too, because a null body adds no steps of its own.
            while (!failed && Eval(n->op1)) {
                Exec(n->op2);
                if (breaking == 1) break;
                breaking = 0;
                if (++steps > kStepLimit) Fail("too many steps", n);
            }
            breaking = 0;
            return;
        case kNodeFor: {
            Symbol* control = n->fr.controlVar;
            Exec(n->op1);
            // The control variable is set from the loop's own start expression, because the passes
            // may leave a first statement that no longer assigns it, such as t1a := 1 - n. The
            // limit is then evaluated once.
            StoreValue(SymAddr(control), SizeOf(control->type), Eval(n->fr.start));
            std::int64_t limit = Eval(n->fr.end);
            bool down = n->fr.downto != 0;
            auto value = [&] { return Load(SymAddr(control), SizeOf(control->type), SignedType(control->type)); };
            // An empty loop returns here, before the further setup and the body.
            if (down ? value() < limit : value() > limit) return;
            // Must follow the store to the control variable, since a pointer's start may be
            // computed from it.
            Exec(n->fr.further);
            for (;;) {
                if (failed) return;
                Exec(n->op2);
                if (breaking == 1) break;
                // Cleared before the increment, which Exec would otherwise skip after a continue,
                // leaving the loop in place.
                breaking = 0;
                // Tested before the increment, so the control variable never passes the limit: 1
                // to 3 runs the body three times and the increment twice.
                if (value() == limit) break;
                Exec(n->fr.incr);
            }
            breaking = 0;
            return;
        }
        case kNodeCall:
            // The fixture's routines take one var parameter x and do x := x * 3 + 1.
            for (Node* cell = n->op2; cell && !IsSymbolLeaf(cell) && cell->kind == kNodeArg; cell = cell->op2) {
                // A var argument is the location's address, as an address node or as a value.
                Node* arg = cell->op1;
                bool addressNode = arg && !IsSymbolLeaf(arg) && arg->kind == kNodeAddressOf;
                std::uint32_t at = addressNode ? Addr(arg->op1) : static_cast<std::uint32_t>(Eval(arg));
                StoreValue(at, 4, Load(at, 4, true) * 3 + 1);
            }
            return;
        case 191: breaking = 1; return;
        case 192: breaking = 2; return;
        default: Fail("statement", n); return;
    }
}

Node* TreeInterpreter::Copy(Node* n) {
    // Symbol leaves are shared with the original, so both trees refer to the same variables.
    if (!n || IsSymbolLeaf(n)) return n;
    std::int32_t size = NodeSizeOf(n->kind);
    // Statement nodes get at least kNodeStmtSize bytes; the list case below writes op3 and op4
    // into each statement it copies.
    if ((gNodeInfo[n->kind].flags & kKindStatement) && size < kNodeStmtSize) size = kNodeStmtSize;
    auto* c = static_cast<Node*>(ExprDupMem(n, size));
    switch (n->kind) {
        case kNodeConst: break;
        case kNodeField:
        case kNodeIndir: c->op2 = Copy(n->op2); break;
        case kNodeFieldLike:
        // The shift count in op4 came along with the node's bytes and must not be passed to Copy.
        case kNodeElement:
            c->op2 = Copy(n->op2);
            c->op3 = Copy(n->op3);
            break;
        // Rebuilds the chain among the copies: op3 points back, op4 forward, and the list's op1
        // and op2 hold the first and last statement. Without this the copy would run on into
        // original statements that the passes change.
        case kNodeStmtList: {
            Node* last = nullptr;
            for (Node* s = n->op1; s; s = s->op4) {
                Node* copy = Copy(s);
                copy->op3 = last;
                copy->op4 = nullptr;
                if (last)
                    last->op4 = copy;
                else
                    c->op1 = copy;
                last = copy;
            }
            c->op2 = last;
            break;
        }
        case kNodeIfElse:
            c->op1 = Copy(n->op1);
            c->op2 = Copy(n->op2);
            c->elsePart = Copy(n->elsePart);
            break;
        // All six subtrees are copied, while the control variable stays the shared symbol.
        case kNodeFor:
            c->op1 = Copy(n->op1);
            c->op2 = Copy(n->op2);
            c->fr.start = Copy(n->fr.start);
            c->fr.end = Copy(n->fr.end);
            c->fr.incr = Copy(n->fr.incr);
            c->fr.further = Copy(n->fr.further);
            break;
        // A kind with neither operand flag that is not named here is copied without descending, so
        // its operands remain those of the original.
        default:
            if (gNodeInfo[n->kind].flags & (kKindOneOperand | kKindTwoOperands) || n->kind == kNodeIf ||
                n->kind == kNodeWhile || n->kind == kNodeRepeat) {
                c->op1 = Copy(n->op1);
                if (!(gNodeInfo[n->kind].flags & kKindOneOperand)) c->op2 = Copy(n->op2);
            }
            break;
    }
    return c;
}

// On false, error holds the first failure. Memory and events stay as the run left them, for the
// caller to compare.
bool TreeInterpreter::Run(Node* body) {
    Exec(body);
    return !failed;
}
