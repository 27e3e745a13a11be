#!/usr/bin/env python3
"""Writes LibraryFileFuzzer seeds from real libraries, kept to what the reader reads.

    fuzz/make_library_seeds.py OUT_DIR LIBRARY...

A PE file keeps its headers, section table, export directory, name table and
the names, every other byte zeroed, and ends after the last of them. An ELF
file keeps its header and becomes one dynamic symbol table (the null symbol
and the exported symbols whose names start with PREFIXES, else the first
few) with its string table and a three-entry section table.
"""
import os
import struct
import sys

PREFIXES = (b'Acpi',)
MAX_PE_NAMES = 24
MAX_ELF_SYMBOLS = 24


def u16(b, at):
    return struct.unpack_from('<H', b, at)[0]


def u32(b, at):
    return struct.unpack_from('<I', b, at)[0]


def pe_seed(b):
    pe = u32(b, 0x3C)
    coff = pe + 4
    sections, optional_size = u16(b, coff + 2), u16(b, coff + 16)
    optional = coff + 20
    magic = u16(b, optional)
    directories = optional + (96 if magic == 0x10B else 112)
    export_rva = u32(b, directories)
    table = optional + optional_size
    spans = [(0, table + 40 * sections)]

    def offset_of(rva):
        for s in range(sections):
            h = table + 40 * s
            vsize, vaddr, rsize, raw = u32(b, h + 8), u32(b, h + 12), u32(b, h + 16), u32(b, h + 20)
            if vaddr <= rva < vaddr + max(vsize, rsize):
                return raw + rva - vaddr
        raise ValueError('rva outside every section')

    if export_rva:
        directory = offset_of(export_rva)
        spans.append((directory, directory + 40))
        count = min(u32(b, directory + 24), MAX_PE_NAMES)
        struct.pack_into('<I', b, directory + 24, count)
        names = offset_of(u32(b, directory + 32))
        spans.append((names, names + 4 * count))
        for i in range(count):
            at = offset_of(u32(b, names + 4 * i))
            spans.append((at, b.index(b'\0', at) + 1))
    out = bytearray(max(end for _, end in spans))
    for start, end in spans:
        out[start:end] = b[start:end]
    return bytes(out)


def elf_seed(b):
    is64 = b[4] == 2
    if is64:
        shoff, shentsize, shnum = struct.unpack_from('<Q', b, 0x28)[0], u16(b, 0x3A), u16(b, 0x3C)
    else:
        shoff, shentsize, shnum = u32(b, 0x20), u16(b, 0x2E), u16(b, 0x30)

    def section(s):
        h = shoff + shentsize * s
        if is64:
            _, kind, _, _, off, size, link, _, _, ent = struct.unpack_from('<IIQQQQIIQQ', b, h)
        else:
            _, kind, _, _, off, size, link, _, _, ent = struct.unpack_from('<IIIIIIIIII', b, h)
        return kind, off, size, link

    for s in range(shnum):
        kind, off, size, link = section(s)
        if kind == 11:  # SHT_DYNSYM
            _, str_off, str_size, _ = section(link)
            break
    else:
        raise ValueError('no dynamic symbol table')
    entry = 24 if is64 else 16
    symbols = [b[at:at + entry] for at in range(off, off + size, entry)]

    def name(sym):
        at = str_off + u32(sym, 0)
        return b[at:b.index(b'\0', at)]

    def exported(sym):
        info, shndx = (sym[4], u16(sym, 6)) if is64 else (sym[12], u16(sym, 14))
        return shndx != 0 and u32(sym, 0) != 0 and (info >> 4) in (1, 2)

    chosen = [s for s in symbols if exported(s) and name(s).startswith(PREFIXES)]
    if not chosen:
        chosen = [s for s in symbols if exported(s)]
    chosen = chosen[:MAX_ELF_SYMBOLS]
    # The names, in the order of the symbols.
    strings = bytearray(b'\0')
    table = bytearray(symbols[0])
    for sym in chosen:
        renamed = bytearray(sym)
        struct.pack_into('<I', renamed, 0, len(strings))
        strings += name(sym) + b'\0'
        table += renamed
    header_size = 64 if is64 else 52
    header = bytearray(b[:header_size])
    sym_at = header_size
    str_at = sym_at + len(table)
    sh_at = (str_at + len(strings) + 7) & ~7
    sh_size = 64 if is64 else 40

    def section_header(kind, off, size, link, ent):
        if is64:
            return struct.pack('<IIQQQQIIQQ', 0, kind, 0, 0, off, size, link, 0, 8, ent)
        return struct.pack('<IIIIIIIIII', 0, kind, 0, 0, off, size, link, 0, 4, ent)

    if is64:
        struct.pack_into('<QQ', header, 0x20, 0, sh_at)  # e_phoff, e_shoff
        struct.pack_into('<HHHH', header, 0x36, 0, 0, sh_size, 3)  # phentsize, phnum, shentsize, shnum
        struct.pack_into('<H', header, 0x3E, 0)
    else:
        struct.pack_into('<II', header, 0x1C, 0, sh_at)
        struct.pack_into('<HHHH', header, 0x2A, 0, 0, sh_size, 3)
        struct.pack_into('<H', header, 0x32, 0)
    out = header + table + strings
    out += b'\0' * (sh_at - len(out))
    out += b'\0' * sh_size
    out += section_header(11, sym_at, len(table), 2, entry)
    out += section_header(3, str_at, len(strings), 0, 0)
    return bytes(out)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for path in sys.argv[2:]:
        b = bytearray(open(path, 'rb').read())
        seed = pe_seed(b) if b[:2] == b'MZ' else elf_seed(bytes(b))
        parent = os.path.basename(os.path.dirname(path))
        name = f'{parent}-{os.path.basename(path)}'
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(seed)
        print(f'{name}: {len(seed)} bytes from {len(b)}')


if __name__ == '__main__':
    main()
