#!/usr/bin/env python3
"""Independent reference for the server's password digest (PC1-128 then MD5), used to produce the
expected values in digest_test.cpp. Run: python3 digest_oracle.py [codepage]"""
import hashlib
import sys

M = 0xFFFF


def pc1_128(key16: bytes, data: bytes) -> bytes:
    cle = list(key16)
    x1a0 = [0] * 8
    st = {"x1a2": 0, "si": 0, "i": 0}

    def code():
        dx = (st["x1a2"] + st["i"]) & M
        ax = x1a0[st["i"]]
        cx = 0x015A
        bx = 0x4E35
        ax, st["si"] = st["si"], ax
        ax, dx = dx, ax
        if ax:
            ax = (ax * bx) & M
        ax, cx = cx, ax
        if ax:
            ax = (ax * st["si"]) & M
            cx = (ax + cx) & M
        ax, st["si"] = st["si"], ax
        ax = (ax * bx) & M
        dx = (cx + dx) & M
        ax = (ax + 1) & M
        st["x1a2"] = dx
        x1a0[st["i"]] = ax
        st["i"] += 1
        return ax ^ dx

    out = bytearray()
    for c in data:
        x1a0[0] = cle[0] * 256 + cle[1]
        inter = code()
        for k in range(1, 8):
            x1a0[k] = x1a0[k - 1] ^ (cle[2 * k] * 256 + cle[2 * k + 1])
            inter ^= code()
        st["i"] = 0
        cfc, cfd = inter >> 8, inter & 0xFF
        for k in range(16):
            cle[k] ^= c
        out.append(c ^ cfc ^ cfd)
    return bytes(out)


KEY = "Tw7#kR2p!Lq9vZ4m@Nx6&Hb3$Fs8*Jd1"
SUFFIX = "q4Vn!8Rz#2Kp6Yt@0Lw9Hc5&Mx3Bf7Gs"


def digest(text: str, key: str = KEY, suffix: str = SUFFIX, codepage: str = "cp1252") -> str:
    k = bytes(ord(ch) & 0xFF for ch in key[:16]).ljust(16, b" ")
    return hashlib.md5(pc1_128(k, (text + suffix).encode(codepage))).hexdigest().upper()


if __name__ == "__main__":
    cp = sys.argv[1] if len(sys.argv) > 1 else "cp1252"
    for t in ["", "pw", "secret", "p\u00e4ssw\u00f6rd \u00a7\u20ac"]:
        print(repr(t), digest(t, codepage=cp), "twice:", digest(digest(t), codepage=cp))
    print("short key 'abc':", digest("pw", key="abc"))
    print("other suffix:", digest("pw", suffix="S"))
