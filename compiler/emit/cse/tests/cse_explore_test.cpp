/*
 * Compiles the unit text held in the SRC environment variable and prints P's body before and after
 * preparation, then the messages.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "cse_fixture.h"
namespace {
TEST_F(CseTest, Explore) {
    std::string b, a;
    ASSERT_TRUE(Prepare(
        getenv("SRC"), "P", [&](Node* n) { a = Dump(n); }, [&](Node* n) { b = Dump(n); }));
    std::cout << b << "\n" << a << "\n";
    for (auto& m : Messages()) std::cout << m << "\n";
}
}  // namespace
