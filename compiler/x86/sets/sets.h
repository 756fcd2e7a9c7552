#pragma once
// Sets: the single-element and range constructors, union, intersection and difference, the
// comparisons, membership as a value, as flags and as a jump, and Include and Exclude. A set keeps
// only the bytes its element range touches (first stored byte lo to last hi); sets of 1, 2 and 4
// bytes are held in registers and handled inline, the others live in memory and go to the run-time
// helpers. Membership in a constant set of few runs of consecutive members is a chain of range
// compares.

#include <cstdint>

struct Label;
struct Node;
struct TypeRecord;

namespace x86 {

enum : int {
    kNodeSetIncl = 189,
    kNodeSetExcl = 190,
};

// The modes of GenConstSetTest: count the runs only; leave the carry set for a member; jump to the
// label for a member.
enum : int { kSetTestCount = 0, kSetTestCarry = 1, kSetTestJump = 2 };
// What the counting mode answers for a set that is not a constant.
constexpr int kSetNotConstant = 0x7FFFFFFF;

// The number of runs of consecutive members of the constant set (kSetNotConstant for any other
// set); in modes 1 and 2 the membership test of elem, as above.
int GenConstSetTest(Node* elem, Node* set, int mode, Label* label);
// op: 142 test (answers the code that means elem is a member), 189 include, 190 exclude.
int GenSetBitOp(int op, Node* elem, Node* set);
// op (143 *, 144 +, 145 -, or the comparisons 126 =, 127 <>, 128 <=) applied to left in place, or
// to the flags only for a comparison.
void GenSetBinop(int op, Node* left, Node* right, TypeRecord* setType);
// The comparison node (=, <>, <=, >= after the conditions turned it into <=) into the flags.
int GenSetCompare(Node* node);

// Handlers of the node-kind table.
void GenIn(Node* node, std::uint32_t regs);
void GenSetOp(Node* node, std::uint32_t regs);
void GenSetElem(Node* node, std::uint32_t regs);
void GenSetRange(Node* node, std::uint32_t regs);
void GenSetIncl(Node* node, std::uint32_t regs);

// Enters the handlers above into the node-kind table and fills the conditions' set services.
void InstallSets();

// The facts of a set type the code reads.
struct SetShape {
    std::int32_t lo;    // the first stored byte's index
    std::int32_t size;  // stored bytes
    bool inRegister() const { return size == 1 || size == 2 || size == 4; }
};
SetShape SetShapeOf(const TypeRecord* type);
// The stored bytes of a constant set node, or null.
const std::uint8_t* ConstSetBytes(Node* node);
// The element in a writable register, a byte register for a 1-byte element.
int LoadSetElement(Node* elem);

}  // namespace x86

// Internal-error numbers of the sets (tag "C").
enum : int {
    kCgSetType = 5601,
    kCgSetBitOp = 5602,
    kCgSetBinop = 5603,
};
