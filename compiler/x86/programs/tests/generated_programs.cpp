// The generator of the differential test's programs: values are kept small by construction (every
// stored value is reduced modulo 9973, so a product of two is below 10^8 and a sum of four such
// terms below 2^31), divisors are built as a value modulo 13 moved away from zero, and array
// indexes are reduced into the array's range.

#include "generated_programs.h"

#include <vector>

namespace {

class Generator {
public:
    Generator(std::uint64_t seed, int routines) : state_(seed * 0x9E3779B97F4A7C15ull + 1), routines_(routines) {}

    std::string Program() {
        out_ += "program Generated;\n\nvar\n  G0, G1, G2, G3, Sum: Integer;\n  A: array[0..7] of Integer;\n\n";
        out_ += "procedure Mix(V: Integer);\nbegin\n  Sum := (Sum * 31 + V mod 9973) mod 1000003;\nend;\n\n";
        for (int r = 0; r < routines_; ++r) Routine(r);
        Main();
        return out_;
    }

private:
    std::uint32_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

    // A value below 9973 in magnitude: a variable of the routine, a constant or an array element.
    std::string Atom() {
        switch (Below(4)) {
            case 0: return std::to_string(Below(101) - 50);
            case 1: return Index(Var());
            default: return Var();
        }
    }
    std::string Var() { return vars_[static_cast<std::size_t>(Below(static_cast<int>(vars_.size())))]; }
    // Every piece is drawn in its own statement: the order of the draws is the text's order
    // whatever the C++ compiler's order of evaluating operands.
    std::string Index(const std::string& v) { return "A[(" + v + " mod 8 + 8) mod 8]"; }
    std::string Divisor() {
        std::string a = Atom();
        std::string d = "(" + a + " mod 13 + " + std::to_string(14 + Below(20)) + ")";
        return Below(3) == 0 ? "(-" + d + ")" : d;
    }
    std::string Join(const std::string& a, const char* op, const std::string& b) { return a + op + b; }
    // Below 10^8 in magnitude.
    std::string Term() {
        int kind = Below(5);
        if (kind == 4) return Atom();
        std::string a = Atom();
        if (kind == 1 || kind == 2) {
            std::string d = Divisor();
            return Join(a, kind == 1 ? " div " : " mod ", d);
        }
        std::string b = Atom();
        if (kind == 0) return Join(a, " * ", b);
        return "(" + a + " - " + b + ") * " + std::to_string(Below(41) - 20);
    }
    // Below 2^31 in magnitude: at most four terms.
    std::string Sum() {
        std::string s = Term();
        for (int n = Below(4); n > 0; --n) {
            const char* op = Below(2) ? " + " : " - ";
            s += op + Term();
        }
        return s;
    }
    std::string Reduced() { return "(" + Sum() + ") mod 9973"; }
    std::string Condition() {
        static const char* const ops[] = {"<", ">", "<=", ">=", "=", "<>"};
        std::string a = Atom();
        std::string c = a + " " + ops[Below(6)] + " ";
        c += Atom();
        if (Below(3) == 0) {
            const char* join = Below(2) ? " and " : " or ";
            std::string b = Atom();
            std::string d = b + " " + ops[Below(6)] + " ";
            d += Atom();
            c = "(" + c + ")" + join + "(" + d + ")";
        }
        return c;
    }
    std::string Target() { return targets_[static_cast<std::size_t>(Below(static_cast<int>(targets_.size())))]; }

    void Line(const std::string& text) {
        out_ += std::string(static_cast<std::size_t>(indent_ * 2), ' ') + text + "\n";
    }

    void Assign() {
        std::string t = Target();
        Line(t + " := " + Reduced() + ";");
        Line("Mix(" + t + ");");
    }

    void Statement(int depth) {
        int kind = Below(depth > 1 ? 3 : 9);
        switch (kind) {
            case 0:
            case 1: Assign(); return;
            case 2: {
                std::string element = Index(Var());
                Line(element + " := " + Reduced() + ";");
                return;
            }
            case 3: {
                std::string c = Condition();
                Line("if " + c + " then");
                Block(depth + 1, 1 + Below(2), "end");
                Line("else");
                Block(depth + 1, 1 + Below(2));
                return;
            }
            case 4: {
                std::string i = Counter(depth);
                int from = Below(3);
                int to = 2 + Below(4);
                Line("for " + i + " := " + std::to_string(from) + " to " + std::to_string(to) + " do");
                Block(depth + 1, 1 + Below(3));
                return;
            }
            case 5: {
                std::string i = Counter(depth);
                Line(i + " := 0;");
                int count = 2 + Below(4);
                std::string c = Condition();
                Line("while (" + i + " < " + std::to_string(count) + ") and (" + c + ") do");
                Line("begin");
                ++indent_;
                Statement(depth + 1);
                Line("Inc(" + i + ");");
                --indent_;
                Line("end;");
                return;
            }
            case 6: {
                std::string i = Counter(depth);
                Line(i + " := 0;");
                Line("repeat");
                ++indent_;
                Statement(depth + 1);
                Line("Inc(" + i + ", " + std::to_string(1 + Below(2)) + ");");
                --indent_;
                int count = 2 + Below(4);
                std::string c = Condition();
                Line("until (" + i + " >= " + std::to_string(count) + ") or (" + c + ");");
                return;
            }
            case 7: {
                std::string selector = Atom();
                Line("case (" + selector + " mod 4 + 4) mod 4 of");
                ++indent_;
                for (int k = 0; k < 3; ++k) {
                    Line(std::to_string(k) + ":");
                    Block(depth + 1, 1);
                }
                Line("else");
                Block(depth + 1, 1);
                --indent_;
                Line("end;");
                return;
            }
            default: {
                if (callable_.empty()) {
                    Assign();
                    return;
                }
                const std::string& f = callable_[static_cast<std::size_t>(Below(static_cast<int>(callable_.size())))];
                std::string t = Target();
                std::string a = Atom();
                std::string b = Atom();
                Line(t + " := " + f + "(" + a + ", " + b + ");");
                Line("Mix(" + t + ");");
                return;
            }
        }
    }

    // The loop counter of a loop at this depth: loops nested in one another never share one.
    std::string Counter(int depth) { return depth == 0 ? "I" : "J"; }

    void Block(int depth, int count, const char* end = "end;") {
        Line("begin");
        ++indent_;
        for (int k = 0; k < count; ++k) Statement(depth);
        --indent_;
        Line(end);
    }

    void Routine(int r) {
        std::string name = "F" + std::to_string(r);
        out_ += "function " + name + "(X, Y: Integer): Integer;\nvar\n  L0, L1, L2, I, J: Integer;\nbegin\n";
        vars_ = {"X", "Y", "L0", "L1", "L2", "G0", "G1", "G2", "G3"};
        targets_ = {"L0", "L1", "L2", "G0", "G1", "G2", "G3"};
        indent_ = 1;
        Line("L0 := X mod 9973;");
        Line("L1 := Y mod 9973;");
        Line("L2 := (X - Y) mod 9973;");
        for (int k = 0, n = 8 + Below(5); k < n; ++k) Statement(0);
        Line(name + " := " + Reduced() + ";");
        out_ += "end;\n\n";
        callable_.push_back(name);
    }

    void Main() {
        out_ += "var\n  Round, R: Integer;\n\nbegin\n";
        indent_ = 1;
        Line("Sum := 0;");
        for (int g = 0; g < 4; ++g) Line("G" + std::to_string(g) + " := " + std::to_string(Below(201) - 100) + ";");
        for (int k = 0; k < 8; ++k) Line("A[" + std::to_string(k) + "] := " + std::to_string(Below(2001) - 1000) + ";");
        Line("for Round := 1 to 3 do");
        Line("begin");
        ++indent_;
        for (const std::string& f : callable_) {
            int factor = Below(50) - 25;
            int global = Below(4);
            Line("R := " + f + "(Round * " + std::to_string(factor) + ", G" + std::to_string(global) + " - Round);");
            Line("Mix(R);");
            Line("writeln('" + f + " ', R, ' ', G0, ' ', G1, ' ', G2, ' ', G3, ' ', Sum);");
        }
        --indent_;
        Line("end;");
        Line("for R := 0 to 7 do");
        Line("  write(A[R], ' ');");
        Line("writeln;");
        Line("writeln('checksum ', Sum);");
        out_ += "end.\n";
    }

    std::uint64_t state_;
    int routines_;
    int indent_ = 0;
    std::string out_;
    std::vector<std::string> vars_;
    std::vector<std::string> targets_;
    std::vector<std::string> callable_;
};

}  // namespace

std::string GeneratedProgram(std::uint64_t seed, int routines) { return Generator(seed, routines).Program(); }
