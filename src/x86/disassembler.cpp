#include "disassembler.h"

#include "text_writer.h"

namespace x86 {

namespace {

// The start of the search window before t. Near address 0 the window starts at 0 rather than
// wrapping round to the top of the address space.
ProcAddr windowBefore(ProcAddr t) {
    if (t.off < Disassembler::kPrevWindow) return ProcAddr(0, t.seg, t.frm);
    return t + -int32_t(Disassembler::kPrevWindow);
}

}  // namespace

// x86 code cannot be decoded backwards, so the search decodes forwards from each byte of a
// window before the target until a chain of instructions lands exactly on it. Starting at the
// earliest byte prefers the longest chain, which is the one most likely to be in step with
// the code the compiler laid out.
ProcAddr Disassembler::GetPrevAddr(unsigned& count) {
    ProcAddr q = inst.Address();
    uint64_t want = count;
    ProcAddr r = PrevBoundary(q);
    const int64_t d = r.comparable(q) ? int64_t(q - r) : -1;
    if (!r.comparable(q) || d < int64_t(want) || d > int64_t(kPrevWindow)) r = windowBefore(q);

    ProcAddr starts[kPrevWindow];
    while (r < q) {
        unsigned i = 0;
        ProcAddr s = r;
        while (s < q) {
            if (inst.Decode(s) == 0 || inst.GetState() < IS_Decoded) break;
            const ProcAddr next = inst.NextAddress();
            if (!(s < next)) break;  // the offset wrapped round
            if (i < kPrevWindow) starts[i++] = s;
            s = next;
        }
        if (!(s == q)) {
            // the chain overshot the target or ran into bytes that do not decode
            r = r + 1;
            continue;
        }
        if (i >= want) return starts[i - want];
        // Fewer instructions between r and the target than asked for: the rest of the way lies
        // before r.
        want -= i;
        q = r;
        r = windowBefore(q);
    }
    return r;
}

ProcAddr Disassembler::ToPrev() {
    unsigned one = 1;
    return ToAddress(GetPrevAddr(one));
}

void Disassembler::GetDisassemblyAt(ProcAddr a, char* buffer, size_t size) {
    ToAddress(a);
    if (size == 0) return;
    // One pass into the caller's buffer: "prefix mnemonic arguments", or "mnemonic arguments"
    // without a prefix (the blank after the mnemonic stays when there are no arguments). Each
    // part keeps the limit of its own text: 64 characters for prefix and mnemonic, 1024 for
    // the arguments.
    TextWriter line(buffer, size);
    auto limit = [&](size_t most) { return line.room() < most + 1 ? line.room() : most + 1; };
    inst.GetPrefix(line.cursor(), limit(64));
    line.advance();
    if (line.length()) line.append(' ');
    inst.GetMnemonic(line.cursor(), limit(64));
    line.advance();
    line.append(' ');
    inst.GetArguments(line.cursor(), limit(1024));
    line.advance();
}

}  // namespace x86
