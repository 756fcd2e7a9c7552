#include "folding_fixture.h"

#include <cstring>

#include "expression_values.h"

Node* FoldingTest::Real(long double x, int slot) {
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, &x, 10);
    return MakeFloatConst(StdType(slot), bytes);
}

TypeRecord* FoldingTest::RealType(std::uint8_t kind) {
    static const std::int32_t kSizes[] = {6, 4, 8, 10, 8};
    return NewRealType(kind, kSizes[kind], 0);
}

Node* FoldingTest::StdCall(int routine, TypeRecord* t, Node* argument) {
    Node* n = MakeOp(172, t, nullptr, argument);
    n->ivalue = routine;
    return n;
}

ExprValue FoldingTest::Value(Node* n, std::uint8_t flags) {
    ExprValue v{};
    EXPECT_EQ(Protected([&] { GetValueEx(n, &v, flags); }), 0);
    return v;
}

std::int64_t FoldingTest::Wide(const ExprValue& v) {
    const auto* cell = static_cast<const std::int64_t*>(ValuePtr(v));
    return cell ? *cell : 0;
}

long double FoldingTest::Extended(const ExprValue& v) {
    long double x = 0;
    if (ValuePtr(v)) std::memcpy(&x, ValuePtr(v), 10);
    return x;
}

std::string FoldingTest::ShortText(const ExprValue& v) {
    const auto* s = static_cast<const char*>(ValuePtr(v));
    return s ? std::string(s + 1, static_cast<std::uint8_t>(s[0])) : std::string("<null>");
}
