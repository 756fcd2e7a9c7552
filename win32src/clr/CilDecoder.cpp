#include "CilDecoder.h"

#include <cstdio>
#include <cstring>

#include "DbkAssert.h"

namespace {

template <class T>
T cilReadLE(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);  // IL operands are little-endian and unaligned
    return v;
}

}  // namespace

IlDecodeResult decodeInstr(IlCursor& cursor, const uint8_t* pos, IlOperand& operand, const uint8_t*& next,
                           const IlOperandRule& rule) {
    const uint8_t* end = cursor.codeEnd;
    cursor.instrStart = pos;
    cursor.descr = nullptr;
    operand = IlOperand();
    next = end;
    const ILInstrDescr* d = &descrTab[*pos++];
    while (d->firstByte == 0xFF && d->secondByte == ilTwoBytePrefix) {
        if (pos >= end) {
            cursor.descr = d;
            return IlDecodeResult::Truncated;
        }
        uint8_t code = *pos++;
        if (code > ilLastTwoByteCode) {
            if (rule.refuseHighTwoByteCodes) return IlDecodeResult::Refused;
            code = ilLastTwoByteCode;
        }
        d = &descrTab[ilTwoByteFirstRow + code];
    }
    dbkAssert(d - descrTab.data() == d->op);
    cursor.descr = d;

    auto has = [&](size_t n) { return size_t(end - pos) >= n; };
    switch (d->argKind) {
        case InlineNone: break;
        case InlineVar:
            if (!has(2)) return IlDecodeResult::Truncated;
            operand.kind = IlOperand::Int32;
            operand.i4 = rule.unsignedVarIndexes ? int32_t(cilReadLE<uint16_t>(pos)) : cilReadLE<int16_t>(pos);
            pos += 2;
            break;
        case InlineI:
        case InlineBrTarget:
        case InlineMethod:
        case InlineField:
        case InlineType:
        case InlineString:
        case InlineSig:
        case InlineRVA:
        case InlineTok:
            if (!has(4)) return IlDecodeResult::Truncated;
            operand.kind = IlOperand::Int32;
            operand.i4 = cilReadLE<int32_t>(pos);
            pos += 4;
            break;
        case InlineR:
            if (!has(8)) return IlDecodeResult::Truncated;
            operand.kind = IlOperand::Real;
            operand.r = cilReadLE<double>(pos);
            pos += 8;
            break;
        case InlineI8:
            if (!has(8)) return IlDecodeResult::Truncated;
            operand.kind = IlOperand::Int64;
            operand.i8 = cilReadLE<int64_t>(pos);
            pos += 8;
            break;
        case InlineSwitch: {
            if (!has(4)) return IlDecodeResult::Truncated;
            uint32_t n = cilReadLE<uint32_t>(pos);
            pos += 4;
            if (size_t(end - pos) / 4 < n) return IlDecodeResult::Truncated;
            operand.kind = IlOperand::Switch;
            operand.count = n;
            operand.tableOffset = uint32_t(pos - cursor.codeStart);
            pos += size_t(n) * 4;
            break;
        }
        case InlinePhi: {
            if (!has(1)) return IlDecodeResult::Truncated;
            uint32_t n = *pos++;
            if (size_t(end - pos) / 2 < n) return IlDecodeResult::Truncated;
            operand.kind = IlOperand::Phi;
            operand.count = n;
            operand.tableOffset = uint32_t(pos - cursor.codeStart);
            pos += size_t(n) * 2;
            break;
        }
        case ShortInlineVar:
        case ShortInlineI:
        case ShortInlineBrTarget:
            if (!has(1)) return IlDecodeResult::Truncated;
            operand.kind = IlOperand::Int32;
            operand.i4 = (d->argKind == ShortInlineVar && rule.unsignedVarIndexes) ? int32_t(*pos) : int8_t(*pos);
            pos += 1;
            break;
        case ShortInlineR:
            if (!has(4)) return IlDecodeResult::Truncated;
            operand.kind = IlOperand::Real;
            operand.r = cilReadLE<float>(pos);
            pos += 4;
            break;
        default: dbkAssert(!"invalid IL instruction"); return IlDecodeResult::Refused;
    }
    next = pos;
    return IlDecodeResult::Ok;
}

void ilOperandText(const IlOperand& operand, char* buf, int size) {
    if (!buf || size <= 0) return;
    buf[0] = '\0';
    switch (operand.kind) {
        case IlOperand::Int32:
            std::snprintf(buf, size_t(size), "i4:%d 0x%x", int(operand.i4), unsigned(operand.i4));
            break;
        case IlOperand::Int64:
            std::snprintf(buf, size_t(size), "i8:%lld 0x%llX", (long long)operand.i8, (unsigned long long)operand.i8);
            break;
        case IlOperand::Real: std::snprintf(buf, size_t(size), "%g", operand.r); break;
        default: break;
    }
}
