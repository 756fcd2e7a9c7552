#!/usr/bin/env python3
"""Writes golden.tsv: what C# gives for constant expressions, as Debian's mcs and mono compute them
(package mono-mcs; run by hand, never in CI), followed by the rows where this evaluator departs
from C# on purpose, written out by hand.

Each row: expression, element type (or "fails"), value, origin ("mono" or "ours"). Integers are
decimal, characters their code, reals the hexadecimal bits of their own width.
"""
import os
import re
import subprocess
import sys
import tempfile

# Expressions C# and this evaluator agree on. Each is compiled as unchecked(expression) with
# every literal passed through an identity function, so that C# computes at run time on typed
# values (as the evaluator does on values read from the debuggee) and no rule for constant
# expressions applies; an exception C# raises is written as "fails".
SHARED = [
    # literals
    "2147483647", "2147483648", "4294967296", "0xFFFFFFFFFFFFFFFF", "9223372036854775807",
    "9223372036854775808", "5u", "5L", "5LU", "5ul", "0X1F", "0x7fffffff", "'A'", "1.5", ".5e2", "1e10",
    "1.5e-3", "true", "false", "\"ab\"", "-2147483648", "-(-2147483648)",
    # arithmetic and promotion
    "1 + 2", "1 + 2L", "1L + 2", "1u + 1L", "1UL + 1u", "'a' + 1", "'a' + 'b'", "(byte)1 + 1",
    "1 + (byte)1", "(sbyte)1 + 1u", "(short)1 + (short)2", "(ushort)65535 * (ushort)65535",
    "(sbyte)-128 - 1", "2147483647 + 1", "4294967295u * 2u", "0xFFFFFFFFFFFFFFFF + 1UL", "5u - 7u",
    "0x7FFFFFFF + 0x7FFFFFFF", "(int)1e9 * 3", "9223372036854775807L + 1", "10 / 3", "-10 / 3", "-7 / 2",
    "-7 % 2", "7 % -2", "10 % 3", "10u / 3u", "0xFFFFFFFFu % 10u", "-9L / 2", "7.5 % 2", "-7.5 % 2",
    "1.0 / 3", "3 / 2.0", "2.5 * 4", "0.1 + 0.2", "1.5 + 2", "1 + 1.5", "(float)1.5 + 1", "(float)0.1 + 0.2",
    "1 + (float)2", "(float)1 / 3", "(float)0.1 * (float)3",
    # layering of the operators
    "5 / 0", "5 % 0", "5u / 0u", "5L % 0L", "1 + 1u",
    "1 - 2 - 3", "2 * 3 + 4", "(2 + 3) * 4", "1 << 2 + 1", "1 < 2 == true", "7 - 2 * 3 % 4",
    "1 | 2 ^ 3 & 4", "true || false && false",
    # shifts
    "1 << 33", "1 << -1", "1u << 32", "-8 >> 1", "0xFFFFFFFFu >> 4", "-1 >> 40", "1L << 40", "1L << 63",
    "-2L >> 1", "0xFFFFFFFFFFFFFFFFUL >> 60", "-1L >> 63", "(byte)1 << 9", "'a' << 1",
    # bitwise and logical
    "5 & 3", "5 | 3", "5 ^ 3", "true & false", "true | false", "true ^ true", "true && false", "false || true",
    "0xF0F0F0F0u & 0xFFu", "-1L ^ 1L",
    # comparisons
    "1L < 2", "1 < 2", "2 <= 2", "3 >= 4", "-1 > 0", "0xFFFFFFFFu > 1u", "1.5 < 2", "'a' < 'b'", "'a' == 97",
    "(char)66 == 'B'", "1 == 1", "1 != 1", "true == false", "true != false", "1.0 == 1", "\"a\" == \"a\"",
    "\"a\" != \"b\"", "\"ab\" == \"abc\"", "null == null", "null != null",
    # strings
    "\"ab\" + \"cd\"", "\"x\" + \"\"",
    # unary operators
    "~0", "~0u", "~0L", "~5UL", "-1u", "+'a'", "-'a'", "-1.5", "-(-1.5)", "!true", "!false", "+(byte)3",
    "-(sbyte)5", "-2147483647", "-4294967295",
    # casts
    "(byte)300", "(int)2.9", "(int)-2.9", "(sbyte)255", "(char)65", "(uint)-1", "(ulong)-1", "(short)70000",
    "(ushort)-1", "(long)-2.5", "(double)'a'", "(float)1.1", "(float)16777217", "(int)(float)16777217",
    "(long)(double)9007199254740993", "(byte)-1", "(sbyte)(byte)200", "(uint)3000000000.7", "(ulong)1e19",
    "(char)('a' + 1)", "(int)'z'", "(double)(float)0.1", "(float)2147483647", "(long)0x8000000000000000",
    "(int)-2147483648L", "(int)4294967295u", "(short)-32769", "(ushort)'x'", "(double)1UL",
    "(float)0xFFFFFFFFFFFFFFFF", "(double)-1L", "(int)-0.9", "(bool)true", "(string)\"s\"",
]

# Where this evaluator departs from C# (each as its own rules have it): operand types that C#
# widens further, a real 0 divisor, 64-bit shift counts that are not masked, literals typed
# by their own rules, strings kept as written, increments on values, and the settled quotient of
# the most negative value by -1.
OURS = [
    ("1u + 1", "fails", ""),
    ("0xFFFFFFFF + 1", "fails", ""),
    ("(uint)1 + (sbyte)1", "fails", ""),
    ("1UL + 1", "fails", ""),
    ("1 < 2L", "fails", ""),
    ("2 > 1.5", "fails", ""),
    ("1 == 1L", "fails", ""),
    ("(float)1.5 == 1.5", "fails", ""),
    ("5.0 / 0.0", "fails", ""),
    ("5.0 % 0.0", "fails", ""),
    ("(float)1 / (float)0", "fails", ""),
    ("1.0 / -0.0", "fails", ""),
    ("\"a\" + 1", "fails", ""),
    ("1 + \"a\"", "fails", ""),
    ("\"a\" < \"b\"", "fails", ""),
    ("!5", "fails", ""),
    ("~1.5", "fails", ""),
    ("-true", "fails", ""),
    ("1 && true", "fails", ""),
    ("1 << 2L", "fails", ""),
    ("1.5 << 1", "fails", ""),
    ("true + 1", "fails", ""),
    ("-9223372036854775808", "R4", "0xdf000000"),
    ("-0xFFFFFFFFFFFFFFFF", "R4", "0xdf800000"),
    ("1L << 64", "I8", "0"),
    ("1L << 65", "I8", "0"),
    ("1UL << 64", "U8", "0"),
    ("0xFFFFFFFFFFFFFFFFUL >> 64", "U8", "0"),
    ("-1L >> 64", "I8", "-1"),
    ("-5L >> 200", "I8", "-1"),
    ("5L >> 64", "I8", "0"),
    ("1L << -1", "I8", "0"),
    ("(int)-2147483648 / -1", "I4", "-2147483648"),
    ("(int)-2147483648 % -1", "I4", "0"),
    ("(long)0x8000000000000000 / -1", "I8", "-9223372036854775808"),
    ("(long)0x8000000000000000 % -1", "I8", "0"),
    ("1.5f", "R8", "0x3ff8000000000000"),
    ("1.5m", "R8", "0x3ff8000000000000"),
    ("1 + 2.5f", "R8", "0x400c000000000000"),
    (".5e2f", "R8", "0x4049000000000000"),
    ("\"a\\nb\"", "STRING", "a\\nb"),
    ("\"a\\tb\" + \"\\\\\"", "STRING", "a\\tb\\\\"),
    ("'\\n'", "CHAR", "92"),
    ("4294967296u", "U4", "0"),
    ("++5", "I4", "6"),
    ("5++", "I4", "5"),
    ("--5L", "I8", "4"),
    ("++1.5", "R8", "0x4004000000000000"),
    ("--'a'", "U2", "96"),
    ("++(byte)255", "U1", "0"),
    ("(byte)255++", "U1", "255"),
    ("++true", "fails", ""),
]


# A string, character, boolean or numeric literal of the rows.
LITERAL = re.compile(r'"(?:[^"\\]|\\.)*"' r"|'(?:[^'\\]|\\.)+'" r"|\b(?:true|false)\b"
                     r"|(?:0[xX][0-9a-fA-F]+|\d+\.\d+(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?|\d+(?:[eE][+-]?\d+)?)"
                     r"[uUlLfFdDmM]*")


def run_time(expr):
    return LITERAL.sub(lambda m: "V(" + m.group(0) + ")", expr)


def cs_literal(text):
    return '@"' + text.replace('"', '""') + '"'


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    lines = ["using System;", "using System.Globalization;", "class Golden {",
             "  static T V<T>(T x) { return x; }",
             "  static void Row(string e, object v) {",
             "    string t, s;",
             "    if (v is int) { t = \"I4\"; s = ((int)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is uint) { t = \"U4\"; s = ((uint)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is long) { t = \"I8\"; s = ((long)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is ulong) { t = \"U8\"; s = ((ulong)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is sbyte) { t = \"I1\"; s = ((sbyte)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is byte) { t = \"U1\"; s = ((byte)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is short) { t = \"I2\"; s = ((short)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is ushort) { t = \"U2\"; s = ((ushort)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is char) { t = \"CHAR\"; s = ((int)(char)v).ToString(CultureInfo.InvariantCulture); }",
             "    else if (v is bool) { t = \"BOOLEAN\"; s = (bool)v ? \"true\" : \"false\"; }",
             "    else if (v is string) { t = \"STRING\"; s = (string)v; }",
             "    else if (v is float) { t = \"R4\"; s = \"0x\" + BitConverter.ToUInt32(BitConverter.GetBytes((float)v), 0).ToString(\"x8\"); }",
             "    else if (v is double) { t = \"R8\"; s = \"0x\" + BitConverter.DoubleToInt64Bits((double)v).ToString(\"x16\"); }",
             "    else { t = \"?\"; s = v.GetType().Name; }",
             "    Console.WriteLine(e + \"\\t\" + t + \"\\t\" + s + \"\\tmono\");",
             "  }",
             "  const string FAILS = \"\\tfails\\t\\tmono\";",
             "  static void Main() {"]
    for e in SHARED:
        lines.append("    try { Row(%s, unchecked(%s)); } catch (Exception) { Console.WriteLine(%s + FAILS); }"
                     % (cs_literal(e), run_time(e), cs_literal(e)))
    lines += ["  }", "}"]
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "Golden.cs")
        exe = os.path.join(tmp, "Golden.exe")
        with open(src, "w") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run(["mcs", "-nowarn:0464,0472,1718,0652", "-out:" + exe, src], check=True)
        out = subprocess.run(["mono", exe], check=True, capture_output=True, text=True).stdout
    with open(os.path.join(here, "golden.tsv"), "w") as f:
        f.write("# Written by make_golden.py: expression, element type or \"fails\", value, origin.\n")
        f.write(out)
        for e, t, v in OURS:
            f.write("%s\t%s\t%s\tours\n" % (e, t, v))


if __name__ == "__main__":
    sys.exit(main())
