#!/usr/bin/env python3
"""Writes the CP932 tables (cp932_table.inc) from Python's cp932 codec.

Decoding is the codec's, which is Microsoft's table as glibc has it, with
the user-defined area (lead bytes F0h-F9h) on the private use area from
U+E000, as glibc has it too. For
encoding, a character that several pairs decode to takes the one glibc
gives: JIS X 0208 first, then NEC's row 13, then IBM's extension (FA-FC)
before NEC's copy of it (ED-EE); and like glibc the JIS code points of the
seven characters CP932 maps elsewhere encode to the same pairs.
"""
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))


def rank(pair):
    lead = pair >> 8
    if lead == 0x87:
        return 1
    if lead >= 0xFA:
        return 2
    if lead in (0xED, 0xEE):
        return 3
    return 0


def main(out_path):
    decode = {}
    for lead in LEADS:
        for trail in range(0x40, 0xFD):
            if trail == 0x7F:
                continue
            try:
                text = bytes([lead, trail]).decode('cp932')
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                decode[(lead << 8) | trail] = ord(text)
    # The user-defined area: 188 characters a lead byte, in trail byte order.
    for lead in range(0xF0, 0xFA):
        trails = [t for t in range(0x40, 0xFD) if t != 0x7F]
        for index, trail in enumerate(trails):
            decode[(lead << 8) | trail] = 0xE000 + (lead - 0xF0) * len(trails) + index
    encode = {}
    for pair, char in sorted(decode.items(), key=lambda item: (rank(item[0]), item[0])):
        encode.setdefault(char, pair)
    # The JIS X 0208 code points of the characters CP932 decodes otherwise.
    for pair, standard in ((0x815C, 0x2014), (0x8160, 0x301C), (0x8161, 0x2016), (0x817C, 0x2212),
                           (0x8191, 0x00A2), (0x8192, 0x00A3), (0x81CA, 0x00AC)):
        encode.setdefault(standard, pair)
    if any(char > 0xFFFF for char in decode.values()):
        sys.exit('make_cp932_table: a character past U+FFFF')
    with open(out_path, 'w', encoding='ascii') as out:
        out.write('// Made by make_cp932_table.py from Python\'s cp932 codec: do not edit.\n')
        out.write('constexpr CodePair kDecode[] = {\n')
        for pair, char in sorted(decode.items()):
            out.write('    {0x%04X, 0x%04X},\n' % (pair, char))
        out.write('};\nconstexpr CodePair kEncode[] = {\n')
        for char, pair in sorted(encode.items()):
            out.write('    {0x%04X, 0x%04X},\n' % (char, pair))
        out.write('};\n')


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_cp932_table.py OUTPUT')
    main(sys.argv[1])
