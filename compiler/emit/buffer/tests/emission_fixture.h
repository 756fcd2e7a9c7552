#pragma once
// A unit whose emission is open: its zone current, the emission buffer started for it, freed at
// the end; symbols made in its zone; the live tables read back as plain values.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler_fixture.h"

struct Symbol;
struct UnitRecord;

class EmissionTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A symbol of the unit: kind 0 unless given.
    Symbol* Sym(const char* name, std::uint8_t kind = 0);
    // The code table's bytes.
    std::vector<std::uint8_t> Code() const;
    struct Fix {
        std::int32_t offset;  // the summed deltas
        std::uint8_t kind;
        Symbol* target;
        bool operator==(const Fix&) const = default;
    };
    std::vector<Fix> Fixes() const;
    // The text of the internal error the body ends with, or "" when it returns.
    std::string ErrorOf(const std::function<void()>& body);

    RecordingHost host;
    UnitRecord* unit = nullptr;
};
