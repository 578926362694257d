#!/usr/bin/env python3
"""Reads the version resource of splyx.exe as Windows does, from the PE file itself, and
checks its numbers and its texts: the version given, the product's names, and the copyright
line of LICENSE with the licence that LICENSE names.

    version_resource_test.py SPLYX_EXE VERSION LICENSE
"""

import struct
import sys

RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


class Image:
    """A PE image, read enough to find a resource by type, name and language."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a PE image: no MZ header")
        (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_offset : pe_offset + 4] != b"PE\0\0":
            raise ValueError("not a PE image: no PE signature")
        coff = pe_offset + 4
        sections, optional_size = struct.unpack_from("<2xH12xH", data, coff)
        optional = coff + 20
        (magic,) = struct.unpack_from("<H", data, optional)
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        # The third data directory: the resources.
        self.resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
        if self.resource_rva == 0:
            raise ValueError("the image has no resources")
        self.sections = []
        table = optional + optional_size
        for index in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<8xIIII", data, table + 40 * index
            )
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def entries(self, directory):
        """The (id, offset-in-resources, is-directory) entries of a resource directory."""
        base = self.offset(self.resource_rva)
        named, numbered = struct.unpack_from("<12xHH", self.data, base + directory)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * index)
            yield name, target & 0x7FFFFFFF, bool(target & 0x80000000)

    def resource(self, kind, name):
        """The bytes of the first language of resource `name` of type `kind`."""
        base = self.offset(self.resource_rva)
        for kind_id, names, _ in self.entries(0):
            if kind_id != kind:
                continue
            for name_id, languages, _ in self.entries(names):
                if name_id != name:
                    continue
                for _, entry, is_directory in self.entries(languages):
                    assert not is_directory
                    rva, size = struct.unpack_from("<II", self.data, base + entry)
                    start = self.offset(rva)
                    return self.data[start : start + size]
        raise ValueError(f"no resource of type {kind} named {name}")


def align4(offset):
    return (offset + 3) & ~3


def block(data, start):
    """One block of a version resource: (key, value bytes, is text, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, start)
    end = start + length
    key_start = start + 6
    key_end = key_start
    while data[key_end : key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    # A text value's length counts UTF-16 units, with its terminating zero; a binary one bytes.
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_start : value_start + value_size]
    children = []
    child = align4(value_start + value_size)
    while child < end:
        children.append(block(data, child))
        child = align4(children[-1][4])
    return key, value, kind == 1, children, end


def main():
    exe, version, licence_file = sys.argv[1:4]
    with open(exe, "rb") as f:
        data = f.read()
    with open(licence_file, encoding="utf-8") as f:
        licence_lines = f.read().splitlines()
    licence = licence_lines[0]
    copyright_line = next(line for line in licence_lines if line.startswith("Copyright "))

    failures = []

    def check(what, seen, expected):
        if seen != expected:
            failures.append(f"{what}: {seen!r}, expected {expected!r}")

    try:
        resource = Image(data).resource(RT_VERSION, 1)
    except ValueError as error:
        sys.exit(f"{exe}: {error}")
    key, fixed, _, children, _ = block(resource, 0)
    check("the root block", key, "VS_VERSION_INFO")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    check("the fixed information's signature", signature, FIXED_FILE_INFO_SIGNATURE)
    numbers = tuple(int(part) for part in version.split("."))
    numbers += (0,) * (4 - len(numbers))
    for what, high, low in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
        seen = (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
        check(f"the fixed {what} version", seen, numbers)

    tables = {child[0]: child for child in children}
    translations = tables.get("VarFileInfo", (None, None, None, [], None))[3]
    strings = tables.get("StringFileInfo", (None, None, None, [], None))[3]
    if not strings or not translations:
        sys.exit(f"{exe}: the version resource lacks its StringFileInfo or VarFileInfo")
    # Windows looks up the strings under the language and code page that VarFileInfo gives.
    language, code_page = struct.unpack_from("<HH", translations[0][1])
    table_key = f"{language:04X}{code_page:04X}"
    check("the string table", strings[0][0].upper(), table_key)
    texts = {}
    for key, value, is_text, _, _ in strings[0][3]:
        assert is_text, key
        texts[key] = value.decode("utf-16-le").rstrip("\0")

    expected = {
        "ProductName": "splyx",
        "ProductVersion": version,
        "FileVersion": version,
        "InternalName": "splyx",
        "OriginalFilename": "splyx.exe",
        "LegalCopyright": f"{copyright_line}. Licensed under the {licence}.",
    }
    for key, text in expected.items():
        check(key, texts.get(key), text)
    if not texts.get("FileDescription"):
        failures.append("FileDescription is missing or empty")

    for failure in failures:
        print(f"{exe}: {failure}", file=sys.stderr)
    if failures:
        sys.exit(1)
    for key in sorted(texts):
        print(f"{key}: {texts[key]}")


if __name__ == "__main__":
    main()
