#!/usr/bin/env python3
"""Writes display_widths.h: the characters that take other than one column on a terminal, as
gcc counts them in its messages (its default column unit, "display"), from the Unicode
database of the Python that runs it (14.0 for Python 3.11). Format the result with
clang-format.

- none: combining marks (Mn, Me) and format characters (Cf), but the soft hyphen and the
  prepended concatenation marks, which are printed; the medial vowels and final consonants of
  Hangul Jamo, which join the syllable before them; the zero width space;
- two: characters of East Asian width W or F, and the two blocks that terminals print wide
  although their East Asian width says otherwise (circled numbers on black squares, the
  Yijing hexagrams);
- one: everything else, unassigned code points too.

Usage: display_widths.py > display_widths.h
"""

import unicodedata

# Format characters that are printed: the soft hyphen and the prepended concatenation marks.
PRINTED_FORMAT = {0x00AD, 0x0600, 0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x06DD, 0x070F,
                  0x0890, 0x0891, 0x08E2, 0x110BD, 0x110CD}


def width(code_point):
    character = chr(code_point)
    category = unicodedata.category(character)
    if category == "Cn" or code_point in PRINTED_FORMAT:
        return 1
    if category in ("Mn", "Me", "Cf") or code_point == 0x200B:
        return 0
    if 0x1160 <= code_point <= 0x11FF or 0xD7B0 <= code_point <= 0xD7FF:
        return 0
    if unicodedata.east_asian_width(character) in ("W", "F"):
        return 2
    if 0x3248 <= code_point <= 0x324F or 0x4DC0 <= code_point <= 0x4DFF:
        return 2
    return 1


def ranges():
    found = []
    for code_point in range(0x110000):
        if 0xD800 <= code_point <= 0xDFFF:
            continue
        columns = width(code_point)
        if columns == 1:
            continue
        if found and found[-1][1] == code_point - 1 and found[-1][2] == columns:
            found[-1][1] = code_point
        else:
            found.append([code_point, code_point, columns])
    return found


def main():
    print("// The characters that take other than one column, as gcc counts them: written by")
    print(f"// display_widths.py from Unicode {unicodedata.unidata_version}; do not edit.")
    print("#pragma once")
    print()
    print("#include <cstdint>")
    print()
    print("namespace splyx::remap {")
    print()
    print("/// A run of code points, first to last, that take `columns` columns.")
    print("struct width_range {")
    print("  std::uint32_t first;")
    print("  std::uint32_t last;")
    print("  std::uint8_t columns;")
    print("};")
    print()
    print("/// Every run of code points that take 0 or 2 columns, in order.")
    print("inline constexpr width_range display_width_ranges[] = {")
    for first, last, columns in ranges():
        print(f"    {{0x{first:04X}, 0x{last:04X}, {columns}}},")
    print("};")
    print()
    print("}  // namespace splyx::remap")


if __name__ == "__main__":
    main()
