#include "debug_symbol_records.h"

#include <cstring>

const std::uint16_t reg4Map[8] = {17, 19, 18, 20, 23, 24, 22, 21};
const std::uint16_t reg2Map[8] = {9, 11, 10, 12, 15, 16, 14, 13};
const std::uint16_t reg1Map[8] = {1, 3, 2, 4, 7, 8, 6, 5};

std::uint16_t DebugRegisterNumber(std::uint8_t code, bool wholeRegister, std::int32_t size) {
    if (code >= 8) code = static_cast<std::uint8_t>(code - 8);
    code &= 7;
    if (wholeRegister || size == 4 || size < 0) return reg4Map[code];
    return size == 2 ? reg2Map[code] : reg1Map[code];
}

std::uint32_t PutProcedure(DebugBytes& out, const DebugProcedure& p) {
    std::uint32_t at = out.Begin(p.global ? kDbgSymGlobalProc : kDbgSymLocalProc);
    out.U32(p.parent);
    out.U32(p.end);
    out.U32(p.next);
    out.U32(p.codeLength);
    out.U32(p.bodyStart);
    out.U32(p.bodyEnd);
    out.U32(p.offset);
    out.U16(p.segment);
    out.U16(0);
    out.U32(p.type);
    out.U32(p.name);
    out.U32(0);
    if (!p.linkName.empty()) {
        std::size_t n = p.linkName.size() > 255 ? 255 : p.linkName.size();
        out.U8(static_cast<std::uint8_t>(n));
        out.Append(p.linkName.data(), n);
    }
    out.End(at);
    return at;
}

std::uint32_t PutEndOfScope(DebugBytes& out) {
    std::uint32_t at = out.Begin(kDbgSymEnd);
    out.End(at);
    return at;
}

std::uint32_t PutStaticLink(DebugBytes& out, std::int32_t frameOffset) {
    std::uint32_t at = out.Begin(kDbgSymStaticLink);
    out.U32(static_cast<std::uint32_t>(frameOffset));
    out.End(at);
    return at;
}

std::uint32_t PutFrameVariable(DebugBytes& out, std::int32_t frameOffset, std::uint32_t type, std::uint32_t name) {
    std::uint32_t at = out.Begin(kDbgSymFrame);
    out.U32(static_cast<std::uint32_t>(frameOffset));
    out.U32(type);
    out.U32(name);
    out.U32(0);
    out.End(at);
    return at;
}

std::uint32_t PutRegisterVariable(DebugBytes& out, std::uint32_t type, std::uint16_t reg, std::uint32_t name) {
    std::uint32_t at = out.Begin(kDbgSymRegister);
    out.U32(type);
    out.U16(reg);
    out.Gap();
    out.U32(name);
    out.U32(0);
    out.End(at);
    return at;
}

std::uint32_t PutRegisterRanges(DebugBytes& out, const std::vector<DebugRegisterRange>& ranges) {
    std::uint32_t at = out.Begin(kDbgSymRegisterRanges);
    out.U16(static_cast<std::uint16_t>(ranges.size()));
    for (const DebugRegisterRange& r : ranges) {
        out.U32(r.position);
        out.U32(r.length);
        out.U16(r.reg);
    }
    out.End(at);
    return at;
}

std::uint32_t PutData(DebugBytes& out, bool isPublic, std::uint32_t offset, std::uint16_t segment, std::uint32_t type,
                      std::uint32_t name) {
    std::uint32_t at = out.Begin(isPublic ? kDbgSymPublicData : kDbgSymLocalData);
    out.U32(offset);
    out.U16(segment);
    out.U16(0);
    out.U32(type);
    out.U32(name);
    out.U32(0);
    out.End(at);
    return at;
}

std::uint32_t PutConstant(DebugBytes& out, std::uint32_t type, bool isPublic, std::uint32_t name,
                          const std::vector<std::uint8_t>& value, bool ordinalForm) {
    std::uint32_t at = out.Begin(kDbgSymConstant);
    out.U32(type);
    out.U16(isPublic ? kDbgSymPublicFlag : 0);
    out.Gap();
    out.U32(name);
    out.U32(0);
    std::size_t n = ordinalForm ? 4 : (value.size() + 3) / 4 * 4;
    for (std::size_t i = 0; i < n; ++i) out.U8(i < value.size() ? value[i] : 0);
    out.End(at);
    return at;
}

std::uint32_t PutTypeName(DebugBytes& out, std::uint32_t type, bool isPublic, std::uint32_t name) {
    std::uint32_t at = out.Begin(kDbgSymTypeName);
    out.U32(type);
    out.U16(isPublic ? kDbgSymPublicFlag : 0);
    out.Gap();
    out.U32(name);
    out.U32(0);
    out.End(at);
    return at;
}

std::uint32_t PutWithScope(DebugBytes& out, const DebugWithScope& w) {
    std::uint32_t at = out.Begin(kDbgSymWith);
    out.U32(w.parent);
    out.U32(w.length);
    out.U32(w.start);
    out.U16(w.segment);
    out.U16(0);
    out.U32(w.type);
    out.U32(w.name);
    out.U32(static_cast<std::uint32_t>(w.frameOffset));
    out.End(at);
    return at;
}

std::uint32_t PutProcedureReference(DebugBytes& out, std::uint32_t type, std::uint32_t name, std::uint32_t offset,
                                    std::uint32_t segment) {
    std::uint32_t at = out.Begin(kDbgSymProcRef);
    out.U32(0);
    out.U32(type);
    out.U32(name);
    out.U32(0);
    out.U32(offset);
    out.U32(segment);
    out.End(at);
    return at;
}

std::uint32_t PutUses(DebugBytes& out, const std::vector<std::uint32_t>& names) {
    std::uint32_t at = out.Begin(kDbgSymUses);
    for (std::uint32_t n : names) out.U32(n);
    out.End(at);
    return at;
}

std::uint32_t PutCompile(DebugBytes& out) {
    std::uint32_t at = out.Begin(kDbgSymCompile);
    out.U8(kDbgCompileMachine);
    out.U8(kDbgCompileLanguage);
    out.U16(kDbgCompileFlags);
    auto n = static_cast<std::uint8_t>(std::strlen(kDbgCompilerId));
    out.U8(n);
    out.Append(kDbgCompilerId, n);
    out.End(at);
    return at;
}

std::uint32_t PutNamespace(DebugBytes& out, std::uint32_t unitName, const std::vector<std::uint32_t>& used) {
    std::uint32_t at = out.Begin(kDbgSymNamespace);
    out.U32(unitName);
    out.U32(0);
    out.U16(static_cast<std::uint16_t>(used.size()));
    out.Gap();
    for (std::uint32_t n : used) out.U32(n);
    out.End(at);
    return at;
}

std::uint32_t PutUsing(DebugBytes& out, std::uint32_t unitName, const std::vector<std::uint32_t>& used) {
    std::uint32_t at = out.Begin(kDbgSymUsing);
    out.U16(static_cast<std::uint16_t>(used.size() + 1));
    out.Gap();
    out.U32(unitName);
    for (std::uint32_t n : used) out.U32(n);
    out.End(at);
    return at;
}
