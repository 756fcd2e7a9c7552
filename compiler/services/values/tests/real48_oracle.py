"""Reference for 48-bit reals: reads lines of six hex bytes, writes the bits of the double each
stands for (exponent byte 0 is zero; else sign from bit 7 of byte 5, exponent byte - 129 + 1023,
fraction from the low 7 bits of byte 5 and bytes 4 to 1) as 16 hex digits."""
import struct
import sys

for line in sys.stdin:
    b = bytes.fromhex(line.strip())
    if len(b) != 6:
        continue
    if b[0] == 0:
        value = 0.0
    else:
        fraction = int.from_bytes(bytes([b[1], b[2], b[3], b[4], b[5] & 0x7F]), "little")
        value = (1 + fraction / 2.0**39) * 2.0 ** (b[0] - 129)
        if b[5] & 0x80:
            value = -value
    print(struct.pack(">d", value).hex())
