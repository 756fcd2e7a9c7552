// Generated bodies (nested loops, branches, records, arrays, pointers and calls) give the same results when
// interpreted as the front end left them and as the common-subexpression walk and the temporaries
// pass left them.

#include <gtest/gtest.h>

#include <sstream>

#include "cse_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_interpreter.h"
#include "tree_nodes.h"

namespace {

#ifdef QX_TARGET_X86

// A small generator of statement texts over a fixed set of locals.
class BodyGenerator {
public:
    explicit BodyGenerator(std::uint32_t seed) : state(seed * 747796405u + 2891336453u) {}

    // The text depends on the seed alone. P sets p to @a[3] before anything else, so p^ always has
    // a target, and Q's body must stay x * 3 + 1 because the tree interpreter has that effect
    // built in.
    std::string Routine() {
        std::ostringstream out;
        out << "{$O+} {$R+} {$Q-} type TR = record x, y: Integer; end; PI = ^Integer; "
               "procedure Q(var x: Integer); begin x := x * 3 + 1; end; "
               "procedure P; var a: array[1..8] of Integer; b: array[1..4, 1..4] of Integer; r: TR; p: PI; "
               "v0, v1, v2, v3, i, j, k: Integer; c: Boolean; begin p := @a[3]; ";
        for (int n = 1 + Pick(5); n > 0; --n) out << Statement(0) << "; ";
        out << "end;";
        return out.str();
    }

private:
    std::uint32_t state;
    std::vector<std::string> controls;  // control variables of the enclosing loops, outermost first

    // Gives 0 to n - 1 for a positive n. The upper bits are taken because the low bits of such a
    // generator repeat after short periods.
    int Pick(int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(n));
    }

    std::string Var() {
        static const char* const names[] = {"v0", "v1", "v2", "v3"};
        return names[Pick(4)];
    }

    // An index within 1..limit: a constant, a masked variable or an enclosing loop's control variable.
    std::string Index(int limit) {
        // Loop bounds lie within 1..8, so a control variable can index a directly. For b it is
        // masked: 7 gives (7 and 3) + 1 = 4 and 8 gives 1.
        if (!controls.empty() && Pick(3) > 0) {
            std::string c = controls[static_cast<std::size_t>(Pick(static_cast<int>(controls.size())))];
            return limit == 8 ? c : "(" + c + " and 3) + 1";
        }
        if (Pick(2) == 0) return std::to_string(1 + Pick(limit));
        // The mask works because the limits in use, 4 and 8, are powers of two; even a negative
        // variable ends up within 1..limit.
        return "(" + Var() + " and " + std::to_string(limit - 1) + ") + 1";
    }

    std::string Location() {
        switch (Pick(5)) {
            case 0: return "a[" + Index(8) + "]";
            case 1: return "b[" + Index(4) + ", " + Index(4) + "]";
            case 2: return Pick(2) ? "r.x" : "r.y";
            case 3: return "p^";
            default: return Var();
        }
    }

    // Beyond depth 2 only a constant or a location is possible, which ends the recursion.
    // Expression(2) therefore holds at most one operator.
    std::string Expression(int depth) {
        if (depth > 2 || Pick(3) == 0) return Pick(4) == 0 ? std::to_string(Pick(9)) : Location();
        static const char* const ops[] = {" + ", " - ", " * ", " and ", " xor ", " or "};
        return "(" + Expression(depth + 1) + ops[Pick(6)] + Expression(depth + 1) + ")";
    }

    // Beyond depth 3 only choices 0 and 1 remain, both assignments, so nesting stops there.
    std::string Statement(int depth) {
        int choice = depth > 3 ? Pick(2) : Pick(8);
        switch (choice) {
            case 7: return "Q(" + Location() + ")";
            case 0:
            case 1: {
                std::string target = Location();
                // The target repeated as left operand is the form that the front end can turn into
                // a compound assignment, as s := s + a[i] becomes kind 52 in the induction
                // variable tests.
                if (Pick(3) == 0) return target + " := " + target + " + " + Expression(2);
                return target + " := " + Expression(0);
            }
            case 2:
                return "if " + Expression(1) + " > " + Expression(1) + " then " + Statement(depth + 1) + " else " +
                       Statement(depth + 1);
            case 3: return "if " + Expression(1) + " < 3 then " + Statement(depth + 1);
            case 4:
            case 5: {
                static const char* const names[] = {"i", "j", "k"};
                // There are only three control variables, so a loop inside three others becomes a
                // plain assignment.
                if (controls.size() >= 3) return Var() + " := " + Expression(0);
                std::string control = names[controls.size()];
                // Low is 1 to 3 and high 6 to 8, so a loop makes between 4 and 8 passes and is
                // never empty.
                int low = 1 + Pick(3);
                int high = 6 + Pick(3);
                std::string head =
                    Pick(3) == 0 ? "for " + control + " := " + std::to_string(high) + " downto " + std::to_string(low)
                                 : "for " + control + " := " + std::to_string(low) + " to " + std::to_string(high);
                // Visible to Index only while the body is built. Siblings at one nesting level
                // reuse a name, nested loops never do, and no statement assigns to i, j or k.
                controls.push_back(control);
                std::string body = "begin " + Statement(depth + 1) + "; " + Statement(depth + 1) + " end";
                controls.pop_back();
                return head + " do " + body;
            }
            default: return "begin " + Statement(depth + 1) + "; " + Statement(depth + 1) + " end";
        }
    }
};

// Lists the named variables of the current scope, leaving out temporaries by their name byte. It
// has to be called while the routine is being compiled, as the inspector does.
std::vector<Symbol*> Variables() {
    std::vector<Symbol*> vars;
    if (Scope* scope = symtabState.curScope)
        for (Symbol* s = scope->symList; s; s = s->next)
            if (s->kind == kSymVar && s->name[0] > 2) vars.push_back(s);
    return vars;
}

TEST_F(CseTest, GeneratedBodiesComputeTheSameBeforeAndAfterThePreparation) {
    int compared = 0;
    int rewritten = 0;
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        std::string source = BodyGenerator(seed).Routine();
        Node* original = nullptr;
        std::string failure;
        bool changed = false;
        bool prepared = Prepare(
            source, "P",
            [&](Node* body) {
                std::vector<Symbol*> vars = Variables();
                for (std::uint32_t input = 0; input < 3 && failure.empty(); ++input) {
                    // Both interpreters get the same variables in the same order and the same
                    // seed, so addresses and starting bytes agree. That also makes the bytes of
                    // the pointer p comparable.
                    TreeInterpreter before(vars, seed * 7 + input);
                    TreeInterpreter after(vars, seed * 7 + input);
                    if (!before.Run(original)) failure = "before: " + before.error;
                    if (failure.empty() && !after.Run(body)) failure = "after: " + after.error;
                    for (Symbol* s : vars)
                        if (failure.empty() && before.Bytes(s) != after.Bytes(s))
                            failure = std::string("differs: ") + s->name;
                    // Only values outside their range are recorded, so a check that the passes
                    // dropped because it could not fail makes no difference here.
                    if (failure.empty() && before.events != after.events) failure = "range checks differ";
                }
                changed = Dump(original) != Dump(body);
            },
            [&](Node* body) { original = TreeInterpreter::Copy(body); });
        std::string messages;
        for (const std::string& m : Messages()) messages += m + "\n";
        ASSERT_TRUE(prepared) << source << "\n" << messages;
        EXPECT_EQ(failure, "") << source;
        ++compared;
        if (changed) ++rewritten;
    }
    // The corpus is worth something only when the passes rewrote much of it.
    EXPECT_GT(rewritten, compared / 2);
}

#endif

}  // namespace
