#!/usr/bin/python3
"""Generates the unit function and data maps, the stub sites and stubs, and the
layout descriptors with their converters.

Inputs (all sources of the project; the output lives only in the build tree):
  --units DIR...      unit folders (kacore, game, ...) relative to --root; every
                      *.cpp / *.c in them is one unit "<dir>/<file>"; a missing
                      or empty folder gives no units.
  --port-list FILE    the port's replaced and stubbed functions (TSV, see
                      port/data/units/port_list.tsv).
  --addresses FILE    the retail addresses (TSV, see port/data/addresses/).
  --catalogue FILE    the record-layout catalogue (TOML, see
                      port/data/layouts/catalogue.toml): the headers that define
                      the records and the types to describe.
Both layouts come from one definition: clang lays out the catalogue's headers
once for the console (mipsel, 32-bit pointers) and once for the host.

Outputs in --out: om_units_gen.cpp, om_stubs_gen.cpp, om_layouts_gen.h,
om_layouts_gen.cpp.
"""

import argparse
import os
import re
import sys
import tomllib

import clang.cindex as ci

CK = ci.CursorKind
TK = ci.TypeKind

RETAIL_ARGS = ['-target', 'mipsel-unknown-linux-gnu', '-ffreestanding', '-nostdlibinc']
STUB_REASONS = {
    'editor unit', 'dead unit', 'hle unit without a port body', 'replace unit without a port body',
    'override without a port body', 'not in the sdk shim yet',
}


class GenError(Exception):
    pass


def fail(msg):
    raise GenError(msg)


def c_str(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def ident(text):
    return re.sub(r'[^A-Za-z0-9_]', '_', text)


READ = set()


def parse(index, path, args, what):
    tu = index.parse(path, args=args)
    READ.add(os.path.abspath(path))
    for inc in tu.get_includes():
        if inc.include and inc.include.name:
            READ.add(os.path.abspath(inc.include.name))
    errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        fail('%s: %s' % (what, '; '.join(str(d) for d in errors[:5])))
    return tu


# --- tables of ours -----------------------------------------------------------

def read_tsv(path, what):
    rows = []
    if not path:
        return rows
    with open(path, encoding='utf-8') as f:
        for no, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            cols = [c.strip() for c in line.split('\t')]
            rows.append((no, cols))
    return rows


def read_addresses(path):
    """func <unit> <name> <address> | data <unit> <name> <address> <size> [exe]"""
    funcs, data = {}, {}
    for no, cols in read_tsv(path, 'addresses'):
        where = '%s:%d' % (path, no)
        if cols[0] == 'func' and len(cols) == 4:
            key = (cols[1], cols[2])
            if key in funcs:
                fail('%s: %s/%s has two addresses' % (where, cols[1], cols[2]))
            funcs[key] = int(cols[3], 0)
        elif cols[0] == 'data' and len(cols) in (5, 6):
            flags = cols[5].split(',') if len(cols) == 6 and cols[5] else []
            for fl in flags:
                if fl != 'exe':
                    fail('%s: unknown flag %r (only "exe")' % (where, fl))
            data[(cols[1], cols[2])] = (int(cols[3], 0), int(cols[4], 0), 'exe' in flags)
        else:
            fail('%s: expected "func unit name address" or "data unit name address size [exe]"' % where)
    return funcs, data


def read_port_list(path):
    """stub <unit> <reason> <prototype> | port <unit> <name> <prototype>"""
    stubs, ports = [], []
    for no, cols in read_tsv(path, 'port list'):
        where = '%s:%d' % (path, no)
        if cols[0] == 'stub' and len(cols) == 4:
            if cols[2] not in STUB_REASONS:
                fail('%s: unknown stub reason %r' % (where, cols[2]))
            stubs.append((cols[1], cols[2], cols[3], where))
        elif cols[0] == 'port' and len(cols) == 4:
            ports.append((cols[1], cols[2], cols[3], where))
        else:
            fail('%s: expected "stub unit reason prototype" or "port unit name prototype"' % where)
    return stubs, ports


PROTO = re.compile(r'^(?P<ret>.*?)\b(?P<name>[A-Za-z_][A-Za-z0-9_]*)\s*\((?P<args>.*)\)\s*;?$')


def split_proto(proto, where):
    m = PROTO.match(proto.strip())
    if not m or not m.group('ret').strip():
        fail('%s: cannot read the prototype %r' % (where, proto))
    return m.group('ret').strip(), m.group('name'), m.group('args').strip()


# --- layouts --------------------------------------------------------------------

PRIMS = {
    TK.BOOL: ('u8', 'u8'), TK.CHAR_U: ('u8', 'u8'), TK.UCHAR: ('u8', 'u8'), TK.CHAR_S: ('s8', 's8'),
    TK.SCHAR: ('s8', 's8'), TK.USHORT: ('u16', 'u16'), TK.SHORT: ('s16', 's16'), TK.UINT: ('u32', 'u32'),
    TK.INT: ('s32', 's32'), TK.ULONGLONG: ('u64', 'u64'), TK.LONGLONG: ('s64', 's64'),
    TK.FLOAT: ('f32', 'f32'), TK.DOUBLE: ('f64', 'f64'), TK.UINT128: ('u128', 'u128'),
    TK.INT128: ('u128', 'u128'),
}
SIGNED = {TK.CHAR_S, TK.SCHAR, TK.SHORT, TK.INT, TK.LONG, TK.LONGLONG, TK.INT128}


def record_name(decl, typedefs):
    kind = 'union' if decl.kind == CK.UNION_DECL else 'struct'
    if decl.spelling and not decl.is_anonymous():
        return '%s %s' % (kind, decl.spelling)
    td = typedefs.get(decl.hash)
    return td


def desc_ident(name):
    # "struct kamtl_s" -> kamtl_s, "GameSound" -> GameSound, "T *" -> p_T
    if name.endswith(' *'):
        return 'p_' + desc_ident(name[:-2])
    return ident(name.split(' ', 1)[1] if name.startswith(('struct ', 'union ')) else name)


class Side:
    """One layout (console or host) of the catalogue's headers."""

    def __init__(self, tu):
        self.records = {}
        self.typedefs = {}
        for c in tu.cursor.walk_preorder():
            if c.kind == CK.TYPEDEF_DECL:
                u = c.underlying_typedef_type.get_canonical()
                if u.kind == TK.RECORD:
                    d = u.get_declaration()
                    self.typedefs.setdefault(d.hash, c.spelling)
        for c in tu.cursor.walk_preorder():
            if c.kind in (CK.STRUCT_DECL, CK.UNION_DECL) and c.is_definition():
                n = record_name(c, self.typedefs)
                if n:
                    self.records.setdefault(n, c)
                    if not n.startswith(('struct ', 'union ')):
                        continue
                    # a tagged record is also found by its typedef name
                    td = self.typedefs.get(c.hash)
                    if td:
                        self.records.setdefault('=' + td, c)

    def find(self, name):
        if name in self.records:
            return self.records[name]
        for pre in ('struct ', 'union '):
            if pre + name in self.records:
                return self.records[pre + name]
        return self.records.get('=' + name)


class Layouts:
    def __init__(self, retail, host, cat):
        self.retail, self.host = retail, host
        self.cat = cat
        self.descs = {}      # name -> dict
        self.order = []
        self.hooks = {}      # record name -> {field key: (path name, suffix)}; '' for the whole type
        for h in cat.get('hook', []):
            self.hooks.setdefault(h['type'], {})[str(h.get('field', ''))] = (h.get('name'), h.get('suffix'))
        self.choices = cat.get('union_member', {})
        self.addr_fields = {k: set(v) for k, v in cat.get('addr_fields', {}).items()}
        self.opaque = set(cat.get('opaque', []))
        self.behind = set(cat.get('behind_pointers', []))
        self.by_name = {}

    # name of the record a canonical type names, from the host side
    def rec_name(self, t):
        d = t.get_declaration()
        if d.spelling and not d.is_anonymous():
            return '%s %s' % ('union' if d.kind == CK.UNION_DECL else 'struct', d.spelling)
        sp = t.spelling
        return None if '(' in sp else sp

    def canonical_name(self, name):
        c = self.host.find(name)
        if c is None:
            if name in self.opaque:
                return name
            fail('record type %r is not defined in the catalogue headers' % name)
        return record_name(c, self.host.typedefs)

    def pointee(self, t, prefix):
        """Descriptor symbol for what a pointer of canonical type t points to."""
        k = t.kind
        if k == TK.VOID:
            return 'om_type_void'
        if k in PRIMS:
            return 'om_type_' + PRIMS[k][0]
        if k in (TK.LONG, TK.ULONG) and t.get_size() == 8:  # the host's int64_t and uint64_t
            return 'om_type_' + ('s64' if k == TK.LONG else 'u64')
        if k == TK.ENUM:
            return 'om_type_s32' if t.get_size() == 4 else fail('enum of size %d' % t.get_size())
        if k in (TK.FUNCTIONPROTO, TK.FUNCTIONNOPROTO):
            return 'om_type_fnptr'
        if k == TK.POINTER:
            return self.pointer_desc(t.get_pointee().get_canonical(), prefix)
        if k == TK.RECORD:
            n = self.rec_name(t)
            if n is None:
                fail('a pointer to an unnamed record')
            return self.record_desc(n, rt=prefix == 'om_rt_')
        fail('no descriptor for a pointer to %s' % t.spelling)

    def pointer_desc(self, pt, prefix):
        inner = self.pointee(pt, prefix)
        pname = self.descs[inner]['name'] if inner in self.descs else inner[len('om_type_'):]
        pname += '*' if pname.endswith('*') else ' *'
        sym = prefix + 'p_' + inner.split('_', 2)[2] if inner.startswith('om_type_') else prefix + 'p_' + inner[len('om_rt_'):]
        if sym not in self.descs:
            self.descs[sym] = {'kind': 'pointer', 'name': pname, 'pointee': inner, 'sym': sym,
                               'rt': prefix == 'om_rt_'}
            self.order.append(sym)
        return sym

    def record_desc(self, name, rt=False):
        hc = self.host.find(name)
        if hc is None:
            # only declared (a pointee whose layout nobody knows): opaque
            if not name.startswith(('struct ', 'union ')) and name not in self.opaque:
                fail('record type %r is not defined in the catalogue headers' % name)
            cname = name
        else:
            cname = record_name(hc, self.host.typedefs)
        if cname in self.by_name:
            return self.by_name[cname]
        rc = self.retail.find(cname)
        behind = cname in self.behind or desc_ident(cname) in self.behind
        if hc is None or rc is None or cname in self.opaque or desc_ident(cname) in self.opaque:
            sym = ('om_rt_o_' if behind or (hc is None and rt) else 'om_type_') + desc_ident(cname)
            d = {'kind': 'opaque', 'name': cname, 'sym': sym}
        else:
            d = {'kind': 'pending', 'name': cname}
            self.by_name[cname] = 'om_type_' + desc_ident(cname)  # a record may point to itself
            self.build_record(d, hc, rc)
            if behind:
                if d['kind'] != 'plain':
                    fail('%s is listed behind_pointers but is not plain; catalogue it' % cname)
                sym = 'om_rt_r_' + desc_ident(cname)
            else:
                sym = 'om_type_' + desc_ident(cname)
            d['sym'] = sym
        self.by_name[cname] = sym
        self.descs[sym] = d
        self.order.append(sym)
        return sym

    def build_record(self, d, hc, rc):
        name = d['name']
        ht, rt = hc.type, rc.type
        d.update(hsize=ht.get_size(), halign=ht.get_align(), rsize=rt.get_size(), ralign=rt.get_align())
        hooks = self.hooks.get(name, {})
        d['ctype'] = name
        if '' in hooks:
            d.update(kind='hooked_whole', suffix=None,
                     spans=[{'kind': 1, 'ro': 0, 'ho': 0, 're': d['rsize'], 'he': d['hsize'], 'n': 1}])
            return
        items = []
        if hc.kind == CK.UNION_DECL:
            choice = self.choices.get(name) or self.choices.get(desc_ident(name))
            hf, rf = list(ht.get_fields()), list(rt.get_fields())
            plain_try = []
            for h, r in zip(hf, rf):
                plain_try.append(self.field_items(name, h, r, set()))
            if all(all(i['t'] == 'bytes' and i['ro'] == i['ho'] for i in its) for its in plain_try) \
                    and d['rsize'] == d['hsize']:
                items = []
                d['kind'] = 'plain'
                return
            if not choice:
                fail('union %s has members that differ between the layouts: choose one in [union_member]'
                     % name)
            for h, r, its in zip(hf, rf, plain_try):
                if h.spelling == choice:
                    items = its
                    break
            else:
                fail('union %s has no member %r' % (name, choice))
        else:
            hooked = {}
            for key, v in hooks.items():
                hooked[key] = v
            hf, rf = list(ht.get_fields()), list(rt.get_fields())
            if len(hf) != len(rf):
                fail('%s has different fields in the two layouts' % name)
            # every named field's host offset, for the host compiler to check
            d['offsets'] = [(h.spelling, h.get_field_offsetof() // 8) for h in hf
                            if h.spelling and not h.is_bitfield()]
            for pos, (h, r) in enumerate(zip(hf, rf)):
                hk = hooked.pop(h.spelling, None) if h.spelling else None
                if hk is None:
                    hk = hooked.pop(str(pos), None)
                if hk is not None:
                    rs, hs = max(r.type.get_size(), 0), max(h.type.get_size(), 0)
                    items.append({'t': 'hook', 'ro': r.get_field_offsetof() // 8, 'ho': h.get_field_offsetof() // 8,
                                  're': rs, 'he': hs, 'name': hk[0] or h.spelling,
                                  'suffix': hk[1] or h.spelling})
                    continue
                items.extend(self.field_items(name, h, r, self.addr_fields.get(desc_ident(name), set())))
            if hooked:
                fail('%s has no field %s for its hook' % (name, ', '.join(hooked)))
        items = merge(items)
        plain = (d['rsize'] == d['hsize'] and d['ralign'] == d['halign'] and
                 all(i['t'] == 'bytes' and i['ro'] == i['ho'] for i in items) and
                 not any(i['t'] == 'hook' for i in items))
        if plain and hc.kind != CK.UNION_DECL:
            d['kind'] = 'plain'
            return
        d['kind'] = 'record'
        d['items'] = items
        d['hooked'] = any(i['t'] == 'hook' for i in items)

    def field_items(self, rec, h, r, addr_fields):
        fname = h.spelling
        ro_bits, ho_bits = r.get_field_offsetof(), h.get_field_offsetof()
        if h.is_bitfield():
            w = h.get_bitfield_width()
            if ro_bits % 8 != ho_bits % 8:
                fail('%s.%s: bit field placed differently in the two layouts' % (rec, fname))
            first, last = ho_bits // 8, (ho_bits + w - 1) // 8
            masks = {}
            for bit in range(ho_bits, ho_bits + w):
                masks[bit // 8 - first] = masks.get(bit // 8 - first, 0) | (1 << (bit % 8))
            return [{'t': 'bytes', 'ro': ro_bits // 8, 'ho': first, 'n': last - first + 1, 'masks': masks}]
        ro, ho = ro_bits // 8, ho_bits // 8
        th, tr = h.type.get_canonical(), r.type.get_canonical()
        count = 1
        array = False
        while th.kind == TK.CONSTANTARRAY:
            count *= th.get_array_size()
            th, tr = th.get_array_element_type().get_canonical(), tr.get_array_element_type().get_canonical()
            array = True
        if th.kind == TK.INCOMPLETEARRAY:
            return []  # a flexible tail has no bytes of its own
        if fname in addr_fields:
            if tr.get_size() != 4 or th.get_size() != 8 or count != 1:
                fail('%s.%s: an integer-or-address field is 4 bytes on the console and 8 on the host'
                     % (rec, fname))
            return [{'t': 'addr', 'ro': ro, 'ho': ho, 'name': fname, 'signed': 1 if th.kind in SIGNED else 0}]
        if th.kind == TK.POINTER:
            pt = th.get_pointee().get_canonical()
            if pt.kind in (TK.FUNCTIONPROTO, TK.FUNCTIONNOPROTO):
                return [{'t': 'fn', 'ro': ro, 'ho': ho, 'n': count, 'name': fname}]
            return [{'t': 'ptr', 'ro': ro, 'ho': ho, 'n': count, 'name': fname,
                     'pointee': self.pointee(pt, 'om_type_')}]
        if th.kind == TK.RECORD:
            sub = self.rec_name(th)
            if sub is None:  # an anonymous member record: describe it in place
                sub_items = []
                for a, b in zip(th.get_fields(), tr.get_fields()):
                    sub_items.extend(self.field_items(rec, a, b, addr_fields))
                if th.get_declaration().kind == CK.UNION_DECL:
                    if not all(i['t'] == 'bytes' and i['ro'] == i['ho'] for i in sub_items):
                        fail('%s: an anonymous union with pointers needs a hook or a name' % rec)
                    sub_items = [{'t': 'bytes', 'ro': 0, 'ho': 0, 'n': tr.get_size()}]
                out = []
                for k in range(count):
                    for i in sub_items:
                        j = dict(i)
                        j['ro'] += ro + k * tr.get_size()
                        j['ho'] += ho + k * th.get_size()
                        out.append(j)
                return out
            sym = self.record_desc(sub)
            sd = self.descs[sym]
            if sd['kind'] == 'plain':
                return [{'t': 'bytes', 'ro': ro, 'ho': ho, 'n': sd['rsize'] * count}]
            if sd['kind'] == 'opaque':
                fail('%s.%s: a record of opaque type %s' % (rec, fname, sub))
            return [{'t': 'nested', 'ro': ro, 'ho': ho, 'n': count, 'array': array, 'name': fname, 'sym': sym,
                     're': sd['rsize'], 'he': sd['hsize']}]
        if th.kind in PRIMS or th.kind == TK.ENUM or th.kind in (TK.LONG, TK.ULONG):
            if th.get_size() != tr.get_size():
                fail('%s.%s: %s is %d bytes on the console and %d on the host'
                     % (rec, fname, th.spelling, tr.get_size(), th.get_size()))
            return [{'t': 'bytes', 'ro': ro, 'ho': ho, 'n': th.get_size() * count}]
        fail('%s.%s: cannot describe a field of type %s' % (rec, fname, h.type.spelling))


def merge(items):
    """Joins byte items that follow each other in both layouts; bytes shared by
    bit fields keep only their members' bits."""
    out = []
    for i in items:
        if i['t'] == 'bytes' and i['n'] == 0:
            continue
        if out and i['t'] == 'bytes' and out[-1]['t'] == 'bytes':
            p = out[-1]
            shift = i['ro'] - p['ro']
            if i['ho'] - p['ho'] == shift and 0 <= shift <= p['n']:
                n = max(p['n'], shift + i['n'])
                masks = {}
                for b in range(n):
                    m = 0
                    if b < p['n']:
                        m |= p.get('masks', {}).get(b, 0xFF)
                    if shift <= b < shift + i['n']:
                        m |= i.get('masks', {}).get(b - shift, 0xFF)
                    if m != 0xFF:
                        masks[b] = m
                p['n'], p['masks'] = n, masks
                continue
        out.append(dict(i))
    return out


def spans_of(d):
    if d['kind'] == 'hooked_whole':
        return [(0, 0, d['rsize'], d['hsize'], 1, 1, None)]
    sp = []
    for i in d['items']:
        t = i['t']
        if t == 'bytes':
            sp.append((i['ro'], i['ho'], i['n'], i['n'], 1, 0, None))
        elif t in ('ptr', 'fn'):
            sp.append((i['ro'], i['ho'], 4, 8, i['n'], 1, None))
        elif t == 'addr':
            sp.append((i['ro'], i['ho'], 4, 8, 1, 1, None))
        elif t == 'hook':
            if i['re'] or i['he']:
                sp.append((i['ro'], i['ho'], i['re'], i['he'], 1, 1, None))
        elif t == 'nested':
            sp.append((i['ro'], i['ho'], i['re'], i['he'], i['n'], 2, i['sym']))
    return sp


def emit_body(d, to_host):
    L = []
    size = d['hsize'] if to_host else d['rsize']
    L.append('    om_xb *d = (om_xb *)d_;')
    L.append('    const om_xb *s = (const om_xb *)s_;')
    L.append('    (void)c;')
    L.append('    memset(d, 0, %d);' % size)
    for i in d['items']:
        src, dst = (i['ro'], i['ho']) if to_host else (i['ho'], i['ro'])
        t = i['t']
        if t == 'bytes':
            L.append('    memcpy(d + %d, s + %d, %d);' % (dst, src, i['n']))
            for k, m in sorted(i.get('masks', {}).items()):
                if m != 0xFF:
                    L.append('    d[%d] &= 0x%02x;' % (dst + k, m))
        elif t == 'ptr':
            L.append('    om_xg_ptr_%s(c, d + %d, s + %d, %d, &%s, %s);'
                     % ('in' if to_host else 'out', dst, src, i['n'], i['pointee'], c_str(i['name'])))
        elif t == 'fn':
            L.append('    om_xg_fn_%s(c, d + %d, s + %d, %d, %s);'
                     % ('in' if to_host else 'out', dst, src, i['n'], c_str(i['name'])))
        elif t == 'addr':
            if to_host:
                L.append('    om_xg_addr_in(c, d + %d, s + %d, %d, %s);' % (dst, src, i['signed'], c_str(i['name'])))
            else:
                L.append('    om_xg_addr_out(c, d + %d, s + %d, %s);' % (dst, src, c_str(i['name'])))
        elif t == 'nested':
            sub = i['sym'][len('om_type_'):]
            de, se = (i['he'], i['re']) if to_host else (i['re'], i['he'])
            L.append('    om_xg_nested(c, %s_%s, d + %d, %d, s + %d, %d, %d, %s, %s);'
                     % ('om_x' if to_host else 'om_xr', sub, dst, de, src, se, i['n'],
                        'true' if i['array'] else 'false', c_str(i['name'])))
        elif t == 'hook':
            L.append('    %s_%s__%s(d_, s_, c);' % ('om_xh' if to_host else 'om_xhr', desc_ident(d['name']),
                                                     i['suffix']))
    return L


def emit_layouts(lay, headers, out_h, out_cpp):
    H = ['// Generated by tools/gen/om_gen.py from the record-layout catalogue. Do not edit.',
         '#pragma once', '', '#include "port/data/om_xlayout.h"', '']
    C = ['// Generated by tools/gen/om_gen.py from the record-layout catalogue. Do not edit.',
         '#include "port/data/om_layouts_gen.h"', '#include "port/data/om_xgen.h"', '', '#include <stddef.h>', '']
    for h in headers:
        C.append('#include "%s"' % h)
    C.append('')
    recs = sorted((s for s in lay.order if lay.descs[s]['kind'] in ('plain', 'record', 'hooked_whole')),
                  key=lambda s: lay.descs[s]['name'].encode())
    opaques = sorted((s for s in lay.order if lay.descs[s]['kind'] == 'opaque'),
                     key=lambda s: lay.descs[s]['name'].encode())
    ptrs = sorted((s for s in lay.order if lay.descs[s]['kind'] == 'pointer'),
                  key=lambda s: lay.descs[s]['name'].encode())
    hooks_declared = set()
    for s in recs:
        d = lay.descs[s]
        T = s[len('om_type_'):] if s.startswith('om_type_') else s[len('om_rt_'):]
        H.append('extern const om_xdesc %s;' % s)
        if s.startswith('om_type_'):
            for p in ('om_x_', 'om_xr_', 'om_xv_', 'om_xrv_'):
                H.append('void %s%s(void *dst, const void *src, om_xctx *ctx);' % (p, T))
    for s in opaques + ptrs:
        H.append('extern const om_xdesc %s;' % s)
    H.append('')
    H.append('// The catalogue, sorted by name: records, opaque types, pointers, then the fixed descriptors.')
    H.append('extern const om_xdesc *const om_type_catalogue[];')
    H.append('extern const uint32_t om_type_catalogue_count;')

    for s in recs:
        d = lay.descs[s]
        T = s[len('om_type_'):] if s.startswith('om_type_') else s[len('om_rt_'):]
        ct = d['ctype']
        C.append('// %s: console %d/%d, host %d/%d' % (d['name'], d['rsize'], d['ralign'], d['hsize'], d['halign']))
        C.append('static_assert(sizeof(%s) == %d && alignof(%s) == %d, "%s: host layout differs from the catalogue");'
                 % (ct, d['hsize'], ct, d['halign'], d['name']))
        for f, off in d.get('offsets', []):
            C.append('static_assert(offsetof(%s, %s) == %d, "%s.%s: host offset differs from the catalogue");'
                     % (ct, f, off, d['name'], f))
        flags = {'plain': 1, 'record': 4 if d.get('hooked') else 0, 'hooked_whole': 4}[d['kind']]
        if d['kind'] == 'plain':
            if s.startswith('om_type_'):
                for p in ('om_x_', 'om_xr_', 'om_xv_', 'om_xrv_'):
                    C.append('void %s%s(void *d, const void *s, om_xctx *) { memcpy(d, s, %d); }' % (p, T, d['rsize']))
                conv = 'om_xv_%s, om_xrv_%s' % (T, T)
            else:
                conv = 'nullptr, nullptr'
            C.append('const om_xdesc %s = {%s, %d, %d, %d, %d, 1, %s, nullptr, 0};'
                     % (s, c_str(d['name']), d['rsize'], d['ralign'], d['hsize'], d['halign'], conv))
            C.append('')
            continue
        sp = spans_of(d)
        C.append('static const om_xspan om_spans_%s[] = {' % T)
        for ro, ho, re_, he, n, k, nest in sp:
            C.append('    {%d, %d, %d, %d, %d, %d, %s},' % (ro, ho, re_, he, n, k, '&' + nest if nest else 'nullptr'))
        C.append('};')
        if d['kind'] == 'hooked_whole':
            for p in ('om_xh_', 'om_xhr_'):
                C.append('void %s%s(void *dst, const void *src, om_xctx *ctx);' % (p, T))
            C.append('void om_x_%s(void *d, const void *s, om_xctx *c) { om_xh_%s(d, s, c); }' % (T, T))
            C.append('void om_xr_%s(void *d, const void *s, om_xctx *c) { om_xhr_%s(d, s, c); }' % (T, T))
        else:
            for i in d['items']:
                if i['t'] == 'hook':
                    for p in ('om_xh_', 'om_xhr_'):
                        n = '%s%s__%s' % (p, T, i['suffix'])
                        if n not in hooks_declared:
                            hooks_declared.add(n)
                            C.append('void %s(void *dst, const void *src, om_xctx *ctx);' % n)
            for to_host in (True, False):
                C.append('void %s_%s(void *d_, const void *s_, om_xctx *c)' % ('om_x' if to_host else 'om_xr', T))
                C.append('{')
                C.extend(emit_body(d, to_host))
                C.append('}')
        C.append('void om_xv_%s(void *d, const void *s, om_xctx *c) { om_x_%s(d, s, c); }' % (T, T))
        C.append('void om_xrv_%s(void *d, const void *s, om_xctx *c) { om_xr_%s(d, s, c); }' % (T, T))
        C.append('const om_xdesc %s = {%s, %d, %d, %d, %d, %d, om_xv_%s, om_xrv_%s, om_spans_%s, %d};'
                 % (s, c_str(d['name']), d['rsize'], d['ralign'], d['hsize'], d['halign'], flags, T, T, T, len(sp)))
        C.append('')
    for s in opaques:
        d = lay.descs[s]
        C.append('const om_xdesc %s = {%s, 0, 1, 0, 1, 2, nullptr, nullptr, nullptr, 0};' % (s, c_str(d['name'])))
    C.append('')
    for s in ptrs:
        d = lay.descs[s]
        T = s[len('om_type_'):] if s.startswith('om_type_') else s[len('om_rt_'):]
        a, b = ('om_rtx_', 'om_rtxr_') if d['rt'] else ('om_xv_', 'om_xrv_')
        C.append('static void %s%s(void *d, const void *s, om_xctx *c) { om_xg_ptr_in(c, (om_xb *)d, (const om_xb *)s, 1, &%s, nullptr); }'
                 % (a, T, d['pointee']))
        C.append('static void %s%s(void *d, const void *s, om_xctx *c) { om_xg_ptr_out(c, (om_xb *)d, (const om_xb *)s, 1, &%s, nullptr); }'
                 % (b, T, d['pointee']))
        C.append('static const om_xspan om_spans_%s[] = {{0, 0, 4, 8, 1, 1, nullptr}};' % ident(s))
        C.append('const om_xdesc %s = {%s, 4, 4, 8, 8, 0, %s%s, %s%s, om_spans_%s, 1};'
                 % (s, c_str(d['name']), a, T, b, T, ident(s)))
    C.append('')
    fixed = ['om_type_u8', 'om_type_s8', 'om_type_u16', 'om_type_s16', 'om_type_u32', 'om_type_s32', 'om_type_u64',
             'om_type_s64', 'om_type_u128', 'om_type_f32', 'om_type_f64', 'om_type_void', 'om_type_fnptr']
    cat = [s for s in recs + opaques + ptrs if s.startswith('om_type_')] + fixed
    C.append('const om_xdesc *const om_type_catalogue[] = {')
    for s in cat:
        C.append('    &%s,' % s)
    C.append('};')
    C.append('const uint32_t om_type_catalogue_count = %d;' % len(cat))
    write(out_h, H)
    write(out_cpp, C)


def write(path, lines):
    text = '\n'.join(lines) + '\n'
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path + '.tmp', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(path + '.tmp', path)


# --- units ----------------------------------------------------------------------

def scan_units(index, root, dirs, host_args):
    units = {}
    for d in dirs:
        folder = os.path.join(root, d)
        if not os.path.isdir(folder):
            continue
        for fn in sorted(os.listdir(folder)):
            if not fn.endswith(('.cpp', '.c')):
                continue
            stem = fn.rsplit('.', 1)[0]
            uname = '%s/%s' % (d, stem)
            path = os.path.join(folder, fn)
            tu = parse(index, path, host_args + (['-x', 'c++', '-std=c++17'] if fn.endswith('.cpp') else ['-x', 'c']),
                       uname)
            funcs, globs = [], []

            def top(cur):
                for c in cur.get_children():
                    if c.kind in (CK.UNEXPOSED_DECL, CK.LINKAGE_SPEC):  # extern "C" { ... }
                        yield from top(c)
                    else:
                        yield c
            for c in top(tu.cursor):
                if not c.location.file or os.path.realpath(c.location.file.name) != os.path.realpath(path):
                    continue
                if c.kind == CK.FUNCTION_DECL and c.is_definition():
                    # A file-local function is the unit's own helper, not
                    # one of its console functions: nothing to map.
                    if c.linkage != ci.LinkageKind.EXTERNAL:
                        continue
                    funcs.append((c.spelling, c.mangled_name))
                elif c.kind == CK.VAR_DECL and c.is_definition():
                    if c.linkage != ci.LinkageKind.EXTERNAL:
                        continue
                    globs.append(c)
            units[uname] = {'stem': stem, 'funcs': funcs, 'globals': globs}
    return units


FIXED_SIZES = {'u8': 1, 's8': 1, 'u16': 2, 's16': 2, 'u32': 4, 's32': 4, 'u64': 8, 's64': 8, 'u128': 16,
               'f32': 4, 'f64': 8, 'fnptr': 4}


def retail_size(lay, sym):
    if sym.startswith('om_type_') and sym[len('om_type_'):] in FIXED_SIZES:
        return FIXED_SIZES[sym[len('om_type_'):]]
    d = lay.descs[sym]
    return 4 if d['kind'] == 'pointer' else d.get('rsize', 0)


def data_desc(lay, t):
    """(descriptor symbol or None, count, raw) for a global of canonical type t."""
    count = 1
    while t.kind == TK.CONSTANTARRAY:
        count *= t.get_array_size()
        t = t.get_array_element_type().get_canonical()
    k = t.kind
    if k in PRIMS:
        return 'om_type_' + PRIMS[k][0], count, True
    if k == TK.ENUM and t.get_size() == 4:
        return 'om_type_s32', count, True
    if k == TK.POINTER:
        pt = t.get_pointee().get_canonical()
        if pt.kind in (TK.FUNCTIONPROTO, TK.FUNCTIONNOPROTO):
            return 'om_type_fnptr', count, False
        try:
            return lay.pointer_desc(pt, 'om_rt_'), count, False
        except GenError:
            return None, count, False
    if k == TK.RECORD and lay is not None:
        name = lay.rec_name(t)
        if name and lay.host.find(name) is not None:
            sym = lay.record_desc(name)
            if lay.descs[sym]['kind'] == 'opaque':
                return None, count, False
            return sym, count, lay.descs[sym]['kind'] == 'plain'
    return None, count, False


def emit_units(units, stubs, ports, faddr, daddr, lay, out_units, out_stubs, root):
    entries = {}  # unit -> list of (addr, status, name, host symbol expr)
    decls = []
    stub_sites = []  # (unit, name, reason, addr, proto)
    for uname, u in sorted(units.items()):
        rows = entries.setdefault(uname, [])
        for name, mangled in u['funcs']:
            status = 0
            ename = name
            host_mangled = mangled
            if name.endswith('__retail'):
                ename = name[:-len('__retail')]
                status = 3
                host_mangled = (ename if mangled == name else
                                re.sub(r'^_Z%d%s' % (len(name), re.escape(name)), '_Z%d%s' % (len(ename), ename), mangled))
            elif name.endswith('__' + u['stem']):
                ename = name[:-len('__' + u['stem'])]
            sym = 'om_h_%d' % len(decls)
            decls.append('extern "C" void %s(void) __asm__(%s);' % (sym, c_str(host_mangled)))
            rows.append([ename, status, sym])
    proto_lines = {}
    for unit, name, proto, where in ports:
        ret, host, args = split_proto(proto, where)
        rows = entries.setdefault(unit, [])
        rows[:] = [r for r in rows if r[0] != name]
        proto_lines.setdefault(unit, []).append('%s;' % proto.rstrip(';'))
        rows.append([name, 3, '(om_hostfn)&%s' % host])
    for unit, reason, proto, where in stubs:
        ret, name, args = split_proto(proto, where)
        rows = entries.setdefault(unit, [])
        if any(r[0] == name for r in rows):
            fail('%s: %s/%s has a body; it cannot also be a stub' % (where, unit, name))
        rows.append([name, 4, '(om_hostfn)&%s' % name])
        stub_sites.append((unit, name, reason, faddr.get((unit, name), 0), ret, args))
    # addresses
    missing = 0
    table = []
    for unit, rows in entries.items():
        mapped = []
        for r in rows:
            a = faddr.get((unit, r[0]))
            if a is None:
                missing += 1
                continue
            mapped.append((a, r[1], r[0], r[2]))
        mapped.sort()
        for x, y in zip(mapped, mapped[1:]):
            if x[0] == y[0]:
                fail('%s: %s and %s have the same retail address 0x%08x' % (unit, x[2], y[2], x[0]))
        if mapped:
            table.append((unit, mapped))
    for key in faddr:
        if not any(key[0] == u and any(r[0] == key[1] for r in rows) for u, rows in entries.items()):
            fail('the address table names %s/%s, which no unit or port list has' % key)
    table.sort(key=lambda t: t[1][0][0])
    for (u1, m1), (u2, m2) in zip(table, table[1:]):
        if m1[-1][0] >= m2[0][0]:
            fail('the address ranges of %s and %s overlap' % (u1, u2))
    if missing:
        print('om_gen: %d functions have no retail address yet and are left out of the function maps' % missing,
              file=sys.stderr)

    L = ['// Generated by tools/gen/om_gen.py: the unit function and data maps. Do not edit.',
         '#include "port/data/om_units.h"']
    if lay is not None:
        L.append('#include "port/data/om_layouts_gen.h"')
    L.append('')
    L.extend(decls)
    # The units' own headers first, so that declarations below take their
    # linkage (extern "C" or not) and their types from them.
    for unit in sorted(set(proto_lines) | {s[0] for s in stub_sites}):
        if os.path.exists(os.path.join(root, unit + '.h')):
            L.append('#include "%s.h"' % unit)
    for unit, pl in sorted(proto_lines.items()):
        L.extend(pl)
    for unit, reason, name, addr, ret, args in [(s[0], s[2], s[1], s[3], s[4], s[5]) for s in stub_sites]:
        L.append('%s %s(%s);' % (ret, name, args))
    L.append('')
    for unit, mapped in table:
        L.append('static const om_funcmap_entry om_funcmap_entries_%s[] = {' % ident(unit))
        for a, st, name, host in mapped:
            L.append('    {0x%08x, %d, %s, %s},' % (a, st, c_str(name), host if host.startswith('(') else '&' + host))
        L.append('};')
        L.append('const om_funcmap_unit om_funcmap_unit_%s = {%s, om_funcmap_entries_%s, %d};'
                 % (ident(unit), c_str(unit), ident(unit), len(mapped)))
    L.append('const om_funcmap_unit *const om_funcmap_units[] = {')
    L.extend('    &om_funcmap_unit_%s,' % ident(u) for u, _ in table)
    if not table:
        L.append('    nullptr,')
    L.append('};')
    L.append('const uint32_t om_funcmap_unit_count = %d;' % len(table))
    L.append('')
    # data maps, in the order of the function maps, then units with no mapped function
    order = [u for u, _ in table] + sorted(u for u in units if u not in {t[0] for t in table})
    dunits = []
    gdecl = []
    for uname in order:
        u = units.get(uname)
        if not u or not u['globals']:
            continue
        objs = []
        for g in u['globals']:
            t = g.type.get_canonical()
            sym, count, raw = data_desc(lay, t)
            a = daddr.get((uname, g.spelling))
            raddr, rsize, exe = a if a else (0, 0, False)
            if a and sym and rsize != count * retail_size(lay, sym):
                fail('the address table gives %s/%s %d bytes; its type has %d x %d'
                     % (uname, g.spelling, rsize, count, retail_size(lay, sym)))
            flags = (1 if raw else 0) | (2 if exe else 0)
            hsym = 'om_g_%d' % len(gdecl)
            gdecl.append('extern "C" char %s[] __asm__(%s);' % (hsym, c_str(g.mangled_name)))
            objs.append('    {%s, 0x%08x, %d, %s, %d, %s, %d, %d},'
                        % (c_str(g.spelling), raddr, rsize, hsym, t.get_size(), '&' + sym if sym else 'nullptr', count,
                           flags))
        dunits.append((uname, objs))
    for key in daddr:
        if not any(key[0] == u and any(g.spelling == key[1] for g in units[u]['globals']) for u in units):
            fail('the address table names the global %s/%s, which no unit has' % key)
    L.extend(gdecl)
    for uname, objs in dunits:
        L.append('static const om_data_object om_data_objects_%s[] = {' % ident(uname))
        L.extend(objs)
        L.append('};')
        L.append('const om_data_unit om_data_unit_%s = {%s, om_data_objects_%s, %d};'
                 % (ident(uname), c_str(uname), ident(uname), len(objs)))
    L.append('const om_data_unit *const om_data_units[] = {')
    L.extend('    &om_data_unit_%s,' % ident(u) for u, _ in dunits)
    if not dunits:
        L.append('    nullptr,')
    L.append('};')
    L.append('const uint32_t om_data_unit_count = %d;' % len(dunits))
    write(out_units, L)

    S = ['// Generated by tools/gen/om_gen.py: stub sites and stubs. Do not edit.',
         '#include "port/host/om_stubs.h"', '',
         '// A stub keeps the console signature and ignores its arguments.',
         '#pragma GCC diagnostic ignored "-Wunused-parameter"', '']
    for unit in sorted({s[0] for s in stub_sites}):
        if os.path.exists(os.path.join(root, unit + '.h')):
            S.append('#include "%s.h"' % unit)
    S.append('')
    for unit, name, reason, addr, ret, args in stub_sites:
        S.append('static om_stub_site om_stub_site_%s = {%s, %s, %s, 0x%08x, 0, {0}, 0, nullptr};'
                 % (name, c_str(unit), c_str(name), c_str(reason), addr))
        S.append('%s %s(%s)' % (ret, name, args))
        S.append('{')
        S.append('    om_stub_hit(&om_stub_site_%s);' % name)
        if ret != 'void':
            S.append('    return {};')
        S.append('}')
    write(out_stubs, S)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--root', required=True)
    ap.add_argument('--units', nargs='*', default=[])
    ap.add_argument('--port-list')
    ap.add_argument('--addresses')
    ap.add_argument('--catalogue')
    ap.add_argument('--include', action='append', default=[])
    ap.add_argument('--out', required=True)
    ap.add_argument('--depfile', help='write the files read, for the build tool')
    a = ap.parse_args()
    try:
        os.makedirs(a.out, exist_ok=True)
        index = ci.Index.create()
        incs = ['-I' + a.root] + ['-I' + i for i in a.include]
        host_args = incs
        cat = {}
        headers = []
        if a.catalogue:
            with open(a.catalogue, 'rb') as f:
                cat = tomllib.load(f)
            headers = cat.get('headers', [])
        probe = os.path.join(a.out, 'om_layouts_probe.cpp')
        write(probe, ['#include "%s"' % h for h in headers] or ['// no catalogue headers'])
        common = ['-x', 'c++', '-std=c++17'] + incs
        retail = Side(parse(index, probe, common + RETAIL_ARGS, 'catalogue headers (console layout)'))
        host = Side(parse(index, probe, common, 'catalogue headers (host layout)'))
        lay = Layouts(retail, host, cat)
        for t in cat.get('types', []):
            lay.record_desc(t)
        for t in cat.get('pointers', []):
            inner = t[:-1].strip() if t.endswith('*') else t
            c = host.find(inner)
            if c is not None:
                lay.pointer_desc(c.type.get_canonical(), 'om_type_')
            else:
                fail('pointer type %r: no such record' % t)
        stubs, ports = read_port_list(a.port_list)
        faddr, daddr = read_addresses(a.addresses)
        units = scan_units(index, a.root, a.units, host_args)
        emit_units(units, stubs, ports, faddr, daddr, lay, os.path.join(a.out, 'om_units_gen.cpp'),
                   os.path.join(a.out, 'om_stubs_gen.cpp'), a.root)
        emit_layouts(lay, headers, os.path.join(a.out, 'om_layouts_gen.h'), os.path.join(a.out, 'om_layouts_gen.cpp'))
        if a.depfile:
            # only files that exist: a path the build tool cannot find would make the output always stale
            deps = sorted(d for d in READ | {os.path.abspath(p) for p in (a.port_list, a.addresses, a.catalogue) if p}
                          if os.path.isfile(d))
            target = os.path.join(a.out, 'om_units_gen.cpp')
            write(a.depfile, [target + ': ' + ' '.join(d.replace(' ', '\\ ') for d in deps)])
    except GenError as e:
        print('om_gen: error: %s' % e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
