// Membership in a constant set as a chain of range compares over its runs of consecutive members:
// the element, less what was subtracted so far, is moved to each run's start and compared against
// its length, so that the carry (or the jump) says whether it lies in the run.

#include <utility>
#include <vector>

#include "branch_records.h"
#include "code_emitters.h"
#include "condition_codes.h"
#include "codegen_state.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "sets.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

// Runs [first, end) of the members, ascending.
std::vector<std::pair<int, int>> RunsOf(Node* set) {
    std::vector<std::pair<int, int>> runs;
    const std::uint8_t* bytes = ConstSetBytes(set);
    if (!bytes) return runs;
    SetShape shape = SetShapeOf(NodeTypeOf(set));
    int base = 8 * shape.lo;
    int count = 8 * shape.size;
    for (int bit = 0; bit < count;) {
        if (!(bytes[bit >> 3] & (1u << (bit & 7)))) {
            ++bit;
            continue;
        }
        int start = bit;
        while (bit < count && (bytes[bit >> 3] & (1u << (bit & 7)))) ++bit;
        runs.emplace_back(base + start, base + bit);
    }
    return runs;
}

void SubForCarry(int r, std::int32_t value, std::int32_t size) { GenOpRegImm(5 << 3, r, value, size); }

}  // namespace

int GenConstSetTest(Node* elem, Node* set, int mode, Label* label) {
    if (!ConstSetBytes(set)) return kSetNotConstant;
    std::vector<std::pair<int, int>> runs = RunsOf(set);
    int count = static_cast<int>(runs.size());
    if (mode == kSetTestCount) return count;
    std::int32_t size = NodeSize(elem);
    if (size == 3 || size > 4) size = 4;
    bool signedByte = size == 1 && IsSignedOrd(elem);
    int r = LoadSetElement(elem);
    Label* out = NewLabel();
    if (signedByte) {
        GenOpRegRegSized(0x84, r, r, 1);
        GenBcc(kCcS, out);
    }
    std::int32_t c = 0;
    if (mode == kSetTestCarry) {
        // Without a run nothing would set the carry: it is cleared for the answer "not a member".
        if (count == 0) GenByte(0xF8);
        for (int k = 0; k < count; ++k) {
            auto [i, b] = runs[static_cast<std::size_t>(k)];
            if (size == 1 && i == 0 && b == 256) {
                GenByte(0xF9);
                continue;
            }
            if (k > 0) GenBcc(kCcB, out);
            AddRegConstSized(r, c - i, size);
            SubForCarry(r, b - i, size);
            c = b;
        }
    } else {
        for (auto [i, b] : runs) {
            if (size == 1 && i == 0 && b == 256) {
                GenBra(label);
            } else if (b - i == 1) {
                SubImmOrTest(r, i - c, size);
                GenBcc(kCcE, label);
                c = i;
            } else {
                AddRegConstSized(r, c - i, size);
                SubForCarry(r, b - i, size);
                GenBcc(kCcB, label);
                c = b;
            }
        }
    }
    SetLabel(out);
    FreeLoc(r);
    return count;
}

}  // namespace x86
