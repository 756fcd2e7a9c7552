// Conversion between a Win64 CONTEXT record and the regs64 register block, field by field.
#include "ContextPacking.h"

#include <cstring>

namespace w64 {

namespace {

static_assert(sizeof(DbkXmmSave) == 512);

// One direction of the conversion: fromRecord copies record bytes into the register fields,
// otherwise the register fields into the record bytes.
template <class T>
void move(bool fromRecord, unsigned char* rec, size_t offset, T& field) {
    if (fromRecord) {
        std::memcpy(&field, rec + offset, sizeof(T));
    } else {
        std::memcpy(rec + offset, &field, sizeof(T));
    }
}

void pack(bool fromRecord, unsigned char* rec, regs64& r) {
    move(fromRecord, rec, ctx::Rax, r.rax);
    move(fromRecord, rec, ctx::Rbx, r.rbx);
    move(fromRecord, rec, ctx::Rcx, r.rcx);
    move(fromRecord, rec, ctx::Rdx, r.rdx);
    move(fromRecord, rec, ctx::Rsi, r.rsi);
    move(fromRecord, rec, ctx::Rdi, r.rdi);
    uint64_t* high[] = {&r.r8, &r.r9, &r.r10, &r.r11, &r.r12, &r.r13, &r.r14, &r.r15};
    for (size_t i = 0; i < 8; ++i) {
        move(fromRecord, rec, ctx::R8 + 8 * i, *high[i]);
    }
    move(fromRecord, rec, ctx::Rbp, r.rbp);
    move(fromRecord, rec, ctx::Rsp, r.rsp);
    move(fromRecord, rec, ctx::Rip, r.rip);
    move(fromRecord, rec, ctx::EFlags, r.efl);
    move(fromRecord, rec, ctx::SegCs, r.cs);
    move(fromRecord, rec, ctx::SegDs, r.ds);
    move(fromRecord, rec, ctx::SegSs, r.ss);
    move(fromRecord, rec, ctx::SegEs, r.es);
    move(fromRecord, rec, ctx::SegFs, r.fs);
    move(fromRecord, rec, ctx::SegGs, r.gs);

    DbkXmmSave& f = r.fsa64;
    constexpr size_t s = ctx::FltSave;
    move(fromRecord, rec, s + offsetof(DbkXmmSave, ControlWord), f.ControlWord);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, StatusWord), f.StatusWord);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, TagWord), f.TagWord);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, ErrorOpcode), f.ErrorOpcode);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, ErrorOffset), f.ErrorOffset);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, ErrorSelector), f.ErrorSelector);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, DataOffset), f.DataOffset);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, DataSelector), f.DataSelector);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, MxCsr), f.MxCsr);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, MxCsr_Mask), f.MxCsr_Mask);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, FloatRegisters), f.FloatRegisters);
    move(fromRecord, rec, s + offsetof(DbkXmmSave, XmmRegisters), f.XmmRegisters);
}

}  // namespace

void contextToRegs(const W64Context& rec, regs64& regs) {
    // pack only reads the record in this direction.
    pack(true, reinterpret_cast<unsigned char*>(const_cast<W64Context*>(&rec)), regs);
}

void regsToContext(const regs64& regs, W64Context& rec) {
    // pack only reads the registers in this direction.
    pack(false, reinterpret_cast<unsigned char*>(&rec), const_cast<regs64&>(regs));
}

#ifdef _WIN64
// The offsets above are the system's own.
static_assert(offsetof(CONTEXT, MxCsr) == ctx::MxCsr && offsetof(CONTEXT, SegCs) == ctx::SegCs);
static_assert(offsetof(CONTEXT, SegDs) == ctx::SegDs && offsetof(CONTEXT, SegEs) == ctx::SegEs);
static_assert(offsetof(CONTEXT, SegFs) == ctx::SegFs && offsetof(CONTEXT, SegGs) == ctx::SegGs);
static_assert(offsetof(CONTEXT, SegSs) == ctx::SegSs && offsetof(CONTEXT, EFlags) == ctx::EFlags);
static_assert(offsetof(CONTEXT, Dr0) == ctx::Dr0 && offsetof(CONTEXT, Rax) == ctx::Rax);
static_assert(offsetof(CONTEXT, Rcx) == ctx::Rcx && offsetof(CONTEXT, Rdx) == ctx::Rdx);
static_assert(offsetof(CONTEXT, Rbx) == ctx::Rbx && offsetof(CONTEXT, Rsp) == ctx::Rsp);
static_assert(offsetof(CONTEXT, Rbp) == ctx::Rbp && offsetof(CONTEXT, Rsi) == ctx::Rsi);
static_assert(offsetof(CONTEXT, Rdi) == ctx::Rdi && offsetof(CONTEXT, R8) == ctx::R8);
static_assert(offsetof(CONTEXT, R15) == ctx::R8 + 56 && offsetof(CONTEXT, Rip) == ctx::Rip);
static_assert(offsetof(CONTEXT, FltSave) == ctx::FltSave && sizeof(XMM_SAVE_AREA32) == sizeof(DbkXmmSave));
static_assert(offsetof(CONTEXT, VectorRegister) == ctx::VectorRegister);
static_assert(offsetof(XMM_SAVE_AREA32, MxCsr_Mask) == offsetof(DbkXmmSave, MxCsr_Mask));
static_assert(offsetof(XMM_SAVE_AREA32, FloatRegisters) == offsetof(DbkXmmSave, FloatRegisters));
static_assert(offsetof(XMM_SAVE_AREA32, XmmRegisters) == offsetof(DbkXmmSave, XmmRegisters));
static_assert(offsetof(XMM_SAVE_AREA32, DataSelector) == offsetof(DbkXmmSave, DataSelector));
#endif

}  // namespace w64
