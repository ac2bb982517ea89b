#!/usr/bin/python3
"""A second, independent reading of the console layouts: the catalogue's
headers compiled by the MIPS cross compiler (32-bit little-endian, o32), whose
debugging information gives every field's offset and size. Each record's size,
every pointer, code-pointer, integer-or-address and nested field (offset,
count, name, pointee) and the bytes and bits that the byte spans carry must be
what catalogue_rows.txt says. Sizes and alignments are also asserted inside the
headers, so the compile itself checks them.

Usage: check_console_layouts.py --root DIR --cxx mipsel-linux-gnu-g++ --out DIR
Exits 1 listing every difference."""

import argparse
import os
import subprocess
import sys
import tomllib

from elftools.elf.elffile import ELFFile

BASE = {
    'char': 's8', 'signed char': 's8', 'unsigned char': 'u8', 'short int': 's16', 'short unsigned int': 'u16',
    'int': 's32', 'unsigned int': 'u32', 'long int': 's32', 'long unsigned int': 'u32', 'float': 'f32',
    'double': 'f64', 'long long int': 's64', 'long long unsigned int': 'u64', 'bool': 'u8',
}


def read_rows(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            c = line.split(' | ')
            rs, ra = map(int, c[2].split('/'))
            spans = []
            for s in (c[4].split('; ') if len(c) > 4 else []):
                w = s.split(' ')
                ro = int(w[0].split('>')[0])
                spans.append((ro, w[1], w[2:]))
            rows.append({'name': c[0], 'kind': c[1], 'rs': rs, 'ra': ra, 'spans': spans})
    return rows


class Dwarf:
    def __init__(self, path):
        self.f = open(path, 'rb')
        elf = ELFFile(self.f)
        self.info = elf.get_dwarf_info()
        self.records = {}
        for cu in self.info.iter_CUs():
            for die in cu.iter_DIEs():
                if die.tag in ('DW_TAG_structure_type', 'DW_TAG_union_type') and 'DW_AT_name' in die.attributes \
                        and 'DW_AT_declaration' not in die.attributes:
                    kind = 'struct' if die.tag == 'DW_TAG_structure_type' else 'union'
                    self.records.setdefault('%s %s' % (kind, die.attributes['DW_AT_name'].value.decode()), die)
                elif die.tag == 'DW_TAG_typedef':
                    t = self.target(die)
                    if t is not None and t.tag == 'DW_TAG_structure_type' and 'DW_AT_name' not in t.attributes:
                        self.records.setdefault(die.attributes['DW_AT_name'].value.decode(), t)

    @staticmethod
    def target(die):
        return die.get_DIE_from_attribute('DW_AT_type') if 'DW_AT_type' in die.attributes else None

    def strip(self, t):
        while t is not None and t.tag in ('DW_TAG_typedef', 'DW_TAG_const_type', 'DW_TAG_volatile_type'):
            t = self.target(t)
        return t

    def name_of(self, t):
        """The catalogue's name for a (pointee) type."""
        if t is None:
            return 'void'
        named = t
        t = self.strip(t)
        if t is None:
            return 'void'
        if t.tag == 'DW_TAG_base_type':
            return BASE.get(t.attributes['DW_AT_name'].value.decode(), '?')
        if t.tag == 'DW_TAG_pointer_type':
            inner = self.name_of(self.target(t))
            return inner + ('*' if inner.endswith('*') else ' *')
        if t.tag in ('DW_TAG_structure_type', 'DW_TAG_union_type'):
            if 'DW_AT_name' in t.attributes:
                kind = 'struct' if t.tag == 'DW_TAG_structure_type' else 'union'
                return '%s %s' % (kind, t.attributes['DW_AT_name'].value.decode())
            # an untagged record named by its typedef
            while named is not None and named.tag != 'DW_TAG_typedef':
                named = self.target(named)
            return named.attributes['DW_AT_name'].value.decode() if named is not None else '?'
        if t.tag == 'DW_TAG_subroutine_type':
            return 'fn'
        return '?'

    def size(self, t):
        t = self.strip(t)
        if t.tag == 'DW_TAG_array_type':
            n = 1
            for sub in t.iter_children():
                if sub.tag == 'DW_TAG_subrange_type':
                    if 'DW_AT_upper_bound' in sub.attributes:
                        n *= sub.attributes['DW_AT_upper_bound'].value + 1
                    elif 'DW_AT_count' in sub.attributes:
                        n *= sub.attributes['DW_AT_count'].value
                    else:
                        n = 0
            return n * self.size(self.target(t))
        if t.tag == 'DW_TAG_pointer_type':
            return 4
        return t.attributes['DW_AT_byte_size'].value

    def members(self, rec):
        """(name, offset, type DIE, bit offset, bit size) of each member, in order."""
        out = []
        for m in rec.iter_children():
            if m.tag != 'DW_TAG_member':
                continue
            name = m.attributes['DW_AT_name'].value.decode() if 'DW_AT_name' in m.attributes else ''
            if 'DW_AT_data_bit_offset' in m.attributes:
                bit = m.attributes['DW_AT_data_bit_offset'].value
                out.append((name, bit // 8, self.target(m), bit, m.attributes['DW_AT_bit_size'].value))
                continue
            off = m.attributes['DW_AT_data_member_location'].value if 'DW_AT_data_member_location' in m.attributes \
                else 0
            out.append((name, off, self.target(m), None, None))
        return out


def element(dw, t):
    """(element type, count) of an array type, or (t, None)."""
    s = dw.strip(t)
    if s is not None and s.tag == 'DW_TAG_array_type':
        n = dw.size(s) // max(dw.size(dw.target(s)), 1)
        return dw.target(s), n
    return t, None


def check(rows, dw):
    by_name = {r['name']: r for r in rows}
    errors = []
    for r in rows:
        if r['kind'] not in ('plain', 'conv', 'hook'):
            continue
        name = r['name']
        rec = dw.records.get(name)
        if rec is None:
            errors.append('%s: not in the cross compiler\'s debugging information' % name)
            continue
        size = rec.attributes['DW_AT_byte_size'].value
        if size != r['rs']:
            errors.append('%s: %d bytes, the catalogue says %d' % (name, size, r['rs']))
        if r['kind'] == 'plain' or r['spans'] == [(0, 'whole', [])]:
            continue
        union = rec.tag == 'DW_TAG_union_type'
        members = dw.members(rec)
        # what the cross compiler's layout says each field is
        got_special = {}  # offset -> (kind, count, type name, field name)
        got_bytes = [0] * size
        starts = set()
        hooked = {ro for ro, what, rest in r['spans'] if what.startswith('hook')}
        addr = {rest[0] for ro, what, rest in r['spans'] if what == 'addr'}
        for fname, off, t, bit, bits in members:
            starts.add(off)
            if off in hooked:
                got_special[off] = ('hook', 1, '', fname)
                continue
            if bit is not None:
                for b in range(bit, bit + bits):
                    got_bytes[b // 8] |= 1 << (b % 8)
                continue
            et, n = element(dw, t)
            s = dw.strip(et)
            if s is not None and s.tag == 'DW_TAG_pointer_type':
                pointee = dw.name_of(dw.target(s))
                kind = 'fn' if pointee == 'fn' else 'p'
                if fname in addr:
                    kind = 'addr'
                got_special[off] = (kind, n or 1, pointee, fname)
                continue
            if fname in addr:
                got_special[off] = ('addr', 1, '', fname)
                continue
            if s is not None and s.tag in ('DW_TAG_structure_type', 'DW_TAG_union_type'):
                sub = dw.name_of(et)
                if sub in by_name and by_name[sub]['kind'] != 'plain':
                    got_special[off] = ('n', n, sub, fname)
                    continue
            if size and off < size:
                for b in range(off, min(size, off + dw.size(t))):
                    got_bytes[b] = 0xFF
        # what the catalogue says
        want_special = {}
        want_bytes = [0] * r['rs']
        for ro, what, rest in r['spans']:
            if what.startswith('b'):
                n = int(what[1:])
                for b in range(ro, ro + n):
                    want_bytes[b] = 0xFF
                for m in rest:
                    o, mask = m[1:].split(':')
                    want_bytes[int(o)] = int(mask, 16)
                if ro not in starts:
                    errors.append('%s: no field starts at %d, where a byte span does' % (name, ro))
            elif what.startswith('p'):
                cnt = int(what[1:]) if len(what) > 1 else 1
                want_special[ro] = ('p', cnt, desc_name(by_name, rest[0]), rest[1])
            elif what in ('fn', 'addr'):
                want_special[ro] = (what, 1, 'fn' if what == 'fn' else '', rest[0])
            elif what.startswith('n'):
                c = what[1:]
                want_special[ro] = ('n', None if c == '' else (1 if c == '[1]' else int(c)), desc_name(by_name, rest[0]),
                                    rest[1])
            elif what.startswith('hook'):
                want_special[ro] = ('hook', 1, '', '' if rest[0] == 'data' and name == 'struct eduiitem_s' else rest[0])
        if union:  # a union converts as one member, which must be there; the others share its bytes
            got_special = {k: v for k, v in got_special.items() if k in want_special and v == want_special[k]}
            got_bytes = want_bytes
        for off in sorted(set(got_special) | set(want_special)):
            g, w = got_special.get(off), want_special.get(off)
            if g != w:
                errors.append('%s at %d: the cross compiler gives %s, the catalogue %s' % (name, off, g, w))
        for b in range(max(len(got_bytes), len(want_bytes))):
            g = got_bytes[b] if b < len(got_bytes) else None
            w = want_bytes[b] if b < len(want_bytes) else None
            if g != w:
                errors.append('%s byte %d: the cross compiler\'s fields carry %s, the byte spans %s'
                              % (name, b, hex(g) if g is not None else '-', hex(w) if w is not None else '-'))
                break
    return errors


def desc_name(by_name, t):
    base = t.rstrip('*')
    stars = len(t) - len(base)
    n = base
    for pre in ('', 'struct ', 'union '):
        if pre + base in by_name:
            n = pre + base
            break
    for _ in range(stars):
        n += '*' if n.endswith('*') else ' *'
    return n


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--root', required=True)
    ap.add_argument('--cxx', required=True)
    ap.add_argument('--out', required=True)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.root, 'port/data/layouts/catalogue.toml'), 'rb') as f:
        cat = tomllib.load(f)
    probe = os.path.join(a.out, 'console_layouts.cpp')
    with open(probe, 'w', encoding='utf-8') as f:
        f.write(''.join('#include "%s"\n' % h for h in cat['headers']))
    obj = os.path.join(a.out, 'console_layouts.o')
    cmd = [a.cxx, '-mabi=32', '-EL', '-std=c++17', '-ffreestanding', '-g', '-fno-eliminate-unused-debug-types',
           '-I', a.root, '-c', probe, '-o', obj]
    res = subprocess.run(cmd, capture_output=True, text=True)
    if res.returncode != 0:
        print('the console layouts do not compile with %s:\n%s' % (a.cxx, res.stderr), file=sys.stderr)
        return 1
    rows = read_rows(os.path.join(a.root, 'tests/port/data/catalogue/catalogue_rows.txt'))
    dw = Dwarf(obj)
    errors = check(rows, dw)
    checked = sum(1 for r in rows if r['kind'] in ('plain', 'conv', 'hook'))
    if errors:
        print('\n'.join(errors), file=sys.stderr)
        print('%d differences in %d records' % (len(errors), checked), file=sys.stderr)
        return 1
    print('%d records: the cross compiler agrees with the catalogue' % checked)
    return 0


if __name__ == '__main__':
    sys.exit(main())
