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

Steps (--mode), each rerun by the build tool only for what it read:
  layouts  the catalogue: om_layouts_gen.h, om_layouts_gen.cpp, om_layouts.json
  unit     one unit (--unit, --source): units/om_unit_<id>.cpp and the facts
           the index needs (units/<id>.frag.json); its parse is cached in
           units/<id>.scan.json
  index    the unit lists from the units' facts (--fragments): om_units_index.cpp
  all      every step in one process (the default)
"""

import argparse
import json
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


def parse(index, path, args, what, options=0):
    tu = index.parse(path, args=args, options=options)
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
    """stub <unit> <reason> <prototype> | port <unit> <name> <prototype> |
    unit <unit> <reason> <stubs>: every stub of the unit has that reason, and
    the unit has that many of them."""
    stubs, ports, units = [], [], {}
    for no, cols in read_tsv(path, 'port list'):
        where = '%s:%d' % (path, no)
        if cols[0] in ('stub', 'unit') and len(cols) == 4 and cols[2] not in STUB_REASONS:
            fail('%s: unknown stub reason %r' % (where, cols[2]))
        if cols[0] == 'stub' and len(cols) == 4:
            stubs.append((cols[1], cols[2], cols[3], where))
        elif cols[0] == 'port' and len(cols) == 4:
            ports.append((cols[1], cols[2], cols[3], where))
        elif cols[0] == 'unit' and len(cols) == 4 and cols[3].isdigit():
            if cols[1] in units:
                fail('%s: %s has a unit row already' % (where, cols[1]))
            units[cols[1]] = (cols[2], int(cols[3]), where)
        else:
            fail('%s: expected "stub unit reason prototype", "port unit name prototype" or '
                 '"unit unit reason stubs"' % where)
    return stubs, ports, units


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
        self.by_name = {}
        self.data_ptrs = {}  # bare name of a data-map pointee -> om_rt_p_ descriptor
        self.plain_side = None  # [data_pointers] headers, laid out for the host only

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
        return self.add_pointer(self.pointee(pt, prefix), prefix, None)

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
        if hc is None or rc is None or cname in self.opaque or desc_ident(cname) in self.opaque:
            sym = ('om_rt_o_' if hc is None and rt else 'om_type_') + desc_ident(cname)
            d = {'kind': 'opaque', 'name': cname, 'sym': sym}
        else:
            d = {'kind': 'pending', 'name': cname}
            self.by_name[cname] = 'om_type_' + desc_ident(cname)  # a record may point to itself
            self.build_record(d, hc, rc)
            sym = 'om_type_' + desc_ident(cname)
            d['sym'] = sym
        self.by_name[cname] = sym
        self.descs[sym] = d
        self.order.append(sym)
        return sym

    # --- the pointer descriptors of the unit data maps (om_rt_p_<T>) ---------

    def add_pointer(self, inner, prefix, key):
        pname = self.descs[inner]['name'] if inner in self.descs else inner[len('om_type_'):]
        pname += '*' if pname.endswith('*') else ' *'
        sym = prefix + 'p_' + (inner.split('_', 2)[2] if inner.startswith('om_type_') else inner[len('om_rt_'):])
        if sym not in self.descs:
            self.descs[sym] = {'kind': 'pointer', 'name': pname, 'pointee': inner, 'sym': sym,
                               'rt': prefix == 'om_rt_'}
            self.order.append(sym)
        if key is not None:
            self.data_ptrs[key] = sym
        return sym

    def data_pointers(self, table):
        """The data maps' pointer descriptors, by the kind of their pointee:
        catalogued records, primitives, opaque and plain records met only behind
        pointers, and pointers to the pointers listed before them."""
        known = set(table) - {'records', 'primitives', 'opaque', 'plain', 'pointers', 'headers'}
        if known:
            fail('[data_pointers] has no group %s (records, primitives, opaque, plain, pointers)'
                 % ', '.join(sorted(known)))
        for name in table.get('primitives', []):
            if name != 'void' and name not in FIXED_SIZES or name == 'fnptr':
                fail('[data_pointers] primitives: %r is not a primitive' % name)
            self.add_pointer('om_type_' + name, 'om_rt_', name)
        for name in table.get('records', []):
            sym = self.record_desc(name)
            if self.descs[sym]['kind'] == 'opaque':
                fail('[data_pointers] records: %s has no layout; list it under opaque' % name)
            self.add_pointer(sym, 'om_rt_', desc_ident(self.descs[sym]['name']))
        for name in table.get('opaque', []):
            hc = self.host.find(name)
            cname = record_name(hc, self.host.typedefs) if hc is not None else name
            sym = 'om_rt_o_' + desc_ident(cname)
            if sym not in self.descs:
                self.descs[sym] = {'kind': 'opaque', 'name': cname, 'sym': sym}
                self.order.append(sym)
            self.add_pointer(sym, 'om_rt_', desc_ident(name))
        waiting = []
        for name in table.get('plain', []):
            hc = self.host.find(name)
            rc = self.retail.find(name)
            if (hc is None or rc is None) and self.plain_side is not None:
                pc = self.plain_side.find(name)
                if pc is not None:
                    if not same_everywhere(pc.type):
                        fail('[data_pointers] plain: %s has a field that is not a fixed-size number' % name)
                    cname = record_name(pc, self.plain_side.typedefs)
                    sym = 'om_rt_r_' + desc_ident(cname)
                    t = pc.type
                    self.descs[sym] = {'kind': 'plain', 'name': cname, 'sym': sym, 'ctype': None,
                                       'rsize': t.get_size(), 'ralign': t.get_align(), 'hsize': t.get_size(),
                                       'halign': t.get_align()}
                    self.order.append(sym)
                    self.add_pointer(sym, 'om_rt_', desc_ident(cname))
                    continue
            if hc is None or rc is None:
                waiting.append(name)
                continue
            cname = record_name(hc, self.host.typedefs)
            sym = 'om_rt_r_' + desc_ident(cname)
            if sym not in self.descs:
                d = {'kind': 'pending', 'name': cname}
                self.build_record(d, hc, rc)
                if d['kind'] != 'plain':
                    fail('[data_pointers] plain: %s differs between the layouts; catalogue it and list it under '
                         'records' % cname)
                d['sym'] = sym
                self.descs[sym] = d
                self.order.append(sym)
            self.add_pointer(sym, 'om_rt_', desc_ident(cname))
        if waiting:
            print('om_gen: %d plain data-map pointees have no definition in the catalogue headers yet, so no '
                  'descriptor: %s' % (len(waiting), ', '.join(waiting)), file=sys.stderr)
        for name in table.get('pointers', []):
            inner_key = name[:-1].strip() if name.endswith('*') else None
            if inner_key is None or inner_key not in self.data_ptrs:
                fail('[data_pointers] pointers: %r must be "T *" with T listed in another group' % name)
            self.add_pointer(self.data_ptrs[inner_key], 'om_rt_', inner_key + ' *')

    def inventory(self):
        """What the unit maps need to know of the descriptors: by the bare name
        of a global's type (or its pointee's), the descriptor, its retail size
        and whether it is plain."""
        recs = {}
        for sym, d in self.descs.items():
            if sym.startswith('om_type_') and d['kind'] in ('plain', 'record', 'hooked_whole'):
                recs[desc_ident(d['name'])] = {'sym': sym, 'plain': d['kind'] == 'plain', 'rsize': d['rsize']}
        return {'records': recs, 'pointers': dict(self.data_ptrs)}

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


SAME_EVERYWHERE = {TK.BOOL, TK.CHAR_U, TK.UCHAR, TK.CHAR_S, TK.SCHAR, TK.USHORT, TK.SHORT, TK.UINT, TK.INT,
                   TK.ULONGLONG, TK.LONGLONG, TK.FLOAT, TK.DOUBLE, TK.ENUM}


def same_everywhere(t):
    """A record of fixed-size numbers only (no pointers, no long) has the same
    layout on the console and on the host: each field is naturally aligned on
    both."""
    t = t.get_canonical()
    while t.kind == TK.CONSTANTARRAY:
        t = t.get_array_element_type().get_canonical()
    if t.kind == TK.ENUM:
        return t.get_size() == 4
    if t.kind in SAME_EVERYWHERE:
        return True
    if t.kind == TK.RECORD:
        fields = list(t.get_fields())
        return bool(fields) and all(not f.is_bitfield() and same_everywhere(f.type) for f in fields)
    return False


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
        if ct:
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


def write_json(path, obj):
    write(path, [json.dumps(obj, indent=1, sort_keys=True)])


def write_depfile(path, target, deps):
    # only files that exist: a path the build tool cannot find would make the output always stale
    deps = sorted({os.path.abspath(d) for d in deps if d and os.path.isfile(d)})
    write(path, [target + ': ' + ' '.join(d.replace(' ', '\\ ') for d in deps)])


# --- layouts step -------------------------------------------------------------

def run_layouts(index, cat_path, incs, out):
    """The catalogue's descriptors and converters, and the inventory the unit
    maps read (om_layouts.json). Reads the catalogue and its headers only."""
    cat = {}
    if cat_path:
        with open(cat_path, 'rb') as f:
            cat = tomllib.load(f)
    headers = cat.get('headers', [])
    probe = os.path.join(out, 'om_layouts_probe.cpp')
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
    plain_headers = cat.get('data_pointers', {}).get('headers', [])
    if plain_headers:
        probe = os.path.join(out, 'om_layouts_plain_probe.cpp')
        write(probe, ['#include "%s"' % h for h in plain_headers])
        lay.plain_side = Side(parse(index, probe, common, 'data-pointer headers (host layout)'))
    lay.data_pointers(cat.get('data_pointers', {}))
    emit_layouts(lay, headers, os.path.join(out, 'om_layouts_gen.h'), os.path.join(out, 'om_layouts_gen.cpp'))
    write_json(os.path.join(out, 'om_layouts.json'), lay.inventory())
    return READ | {os.path.abspath(cat_path)} if cat_path else set(READ)


# --- unit step: one unit's parse (cached) and its maps and stubs ------------------

FIXED_SIZES = {'u8': 1, 's8': 1, 'u16': 2, 's16': 2, 'u32': 4, 's32': 4, 'u64': 8, 's64': 8, 'u128': 16,
               'f32': 4, 'f64': 8, 'fnptr': 4}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.M)
QUALS = re.compile(r'\b(const|volatile)\s+')
SCAN_VERSION = 3


def type_key(t):
    """The name a type has in the descriptor inventory: a primitive ("u8",
    "void"), a record's tag or typedef name, or "<pointee key> *"."""
    t = t.get_canonical()
    k = t.kind
    if k == TK.VOID:
        return 'void'
    if k in PRIMS:
        return PRIMS[k][0]
    if k == TK.ENUM and t.get_size() == 4:
        return 's32'
    if k in (TK.FUNCTIONPROTO, TK.FUNCTIONNOPROTO):
        return 'fnptr'
    if k == TK.POINTER:
        inner = type_key(t.get_pointee())
        return None if inner is None else inner + ' *'
    if k == TK.RECORD:
        d = t.get_declaration()
        if d.spelling and not d.is_anonymous():
            return d.spelling
        sp = QUALS.sub('', t.spelling)
        return None if '(' in sp else sp
    return None


def global_elem(t):
    """(element description, count) of a global of type t."""
    t = t.get_canonical()
    count = 1
    while t.kind == TK.CONSTANTARRAY:
        count *= t.get_array_size()
        t = t.get_array_element_type().get_canonical()
    k = t.kind
    if k in PRIMS or (k == TK.ENUM and t.get_size() == 4):
        return {'kind': 'prim', 'key': type_key(t)}, count
    if k == TK.POINTER:
        pt = t.get_pointee().get_canonical()
        if pt.kind in (TK.FUNCTIONPROTO, TK.FUNCTIONNOPROTO):
            return {'kind': 'fnptr'}, count
        return {'kind': 'ptr', 'key': type_key(pt)}, count
    if k == TK.RECORD:
        return {'kind': 'record', 'key': type_key(t)}, count
    return {'kind': 'other'}, count


def local_types(t, path, text, found, seen):
    """Definitions of the records and enums in t that the unit's source itself
    defines, for declarations that cannot take their types from a header."""
    t = t.get_canonical()
    while t.kind in (TK.CONSTANTARRAY, TK.INCOMPLETEARRAY, TK.POINTER, TK.LVALUEREFERENCE):
        t = (t.get_pointee() if t.kind in (TK.POINTER, TK.LVALUEREFERENCE) else t.get_array_element_type())
        t = t.get_canonical()
    if t.kind in (TK.FUNCTIONPROTO, TK.FUNCTIONNOPROTO):
        local_types(t.get_result(), path, text, found, seen)
        for a in t.argument_types():
            local_types(a, path, text, found, seen)
        return
    if t.kind not in (TK.RECORD, TK.ENUM):
        return
    d = t.get_declaration().get_definition() or t.get_declaration()
    if d.hash in seen:
        return
    seen.add(d.hash)
    if not d.location.file or os.path.realpath(d.location.file.name) != path or not d.is_definition():
        return
    if t.kind == TK.RECORD:
        for f in t.get_fields():
            local_types(f.type, path, text, found, seen)
    found[d.extent.start.offset] = text[d.extent.start.offset:d.extent.end.offset].decode('utf-8') + ';'


def scan_unit(index, uname, path, args):
    """What the maps need of one unit's source: its external functions and
    globals, their types and where they are declared."""
    lang = ['-x', 'c++', '-std=c++17'] if path.endswith('.cpp') else ['-x', 'c']
    READ.clear()
    tu = parse(index, path, args + lang, uname)
    real = os.path.realpath(path)
    with open(path, 'rb') as f:
        text = f.read()
    srcdir = os.path.dirname(path)
    root = args_root(args)
    includes = []
    for m in INCLUDE.finditer(text.decode('utf-8')):
        name = m.group(2)
        if m.group(1) == '"' and not os.path.isfile(os.path.join(root, name)) and \
                os.path.isfile(os.path.join(srcdir, name)):
            name = os.path.relpath(os.path.join(srcdir, name), root)
        includes.append(m.group(1) + name + ('"' if m.group(1) == '"' else '>'))

    def top(cur):
        for c in cur.get_children():
            if c.kind in (CK.UNEXPOSED_DECL, CK.LINKAGE_SPEC):  # extern "C" { ... }
                yield from top(c)
            else:
                yield c

    def elsewhere(c):
        f = c.canonical.location.file
        return bool(f) and os.path.realpath(f.name) != real

    header_fns = set()
    funcs, globs = [], []
    found, seen = {}, set()
    for c in top(tu.cursor):
        if c.kind == CK.FUNCTION_DECL and c.location.file and os.path.realpath(c.location.file.name) != real:
            header_fns.add(c.spelling)
        if not c.location.file or os.path.realpath(c.location.file.name) != real:
            continue
        if c.kind == CK.FUNCTION_DECL and c.is_definition():
            # A file-local function is the unit's own helper, not one of its
            # console functions: nothing to map.
            if c.linkage != ci.LinkageKind.EXTERNAL:
                continue
            e = {'name': c.spelling, 'c': c.mangled_name == c.spelling, 'declared': elsewhere(c),
                 'type': c.type.get_canonical().spelling}
            if not e['declared']:
                local_types(c.type, real, text, found, seen)
            funcs.append(e)
        elif c.kind == CK.VAR_DECL and c.is_definition():
            if c.linkage != ci.LinkageKind.EXTERNAL:
                continue
            t = c.type.get_canonical()
            elem, count = global_elem(t)
            e = {'name': c.spelling, 'size': t.get_size(), 'count': count, 'elem': elem, 'declared': elsewhere(c),
                 'type': t.spelling}
            if not e['declared']:
                local_types(c.type, real, text, found, seen)
            globs.append(e)
    for e in funcs:
        if e['name'].endswith('__retail'):
            e['port_declared'] = e['name'][:-len('__retail')] in header_fns
    read = sorted(READ)
    return {'unit': uname, 'c': not path.endswith('.cpp'), 'includes': includes, 'funcs': funcs, 'globals': globs,
            'local_types': [found[k] for k in sorted(found)], 'read': read}


def args_root(args):
    return args[0][2:]  # the first include folder is the root


def file_stamp(path):
    try:
        st = os.stat(path)
    except OSError:
        return None
    return [st.st_mtime_ns, st.st_size]


def cached_scan(index, uname, path, args, cache):
    """A unit's scan, parsed again only when a file it read has changed."""
    key = {'version': SCAN_VERSION, 'source': os.path.abspath(path), 'args': args}
    try:
        with open(cache, encoding='utf-8') as f:
            old = json.load(f)
        if old['key'] == key and all(file_stamp(p) == st for p, st in old['stamps'].items()):
            return old['scan']
    except (OSError, ValueError, KeyError):
        pass
    scan = scan_unit(index, uname, path, args)
    write_json(cache, {'key': key, 'stamps': {p: file_stamp(p) for p in scan['read']}, 'scan': scan})
    return scan


def split_ports(ports, stubs, units, uname):
    return ([p for p in ports if p[0] == uname], [s for s in stubs if s[0] == uname], units.get(uname))


def emit_unit(uname, scan, tables, inv, root, out_cpp):
    """One unit's function map, data map and stub sites, and the facts the
    index needs (returned)."""
    stubs, ports, unit_row, faddr, daddr = tables
    stem = uname.rsplit('/', 1)[1]
    uid = ident(uname)
    entries = []  # [name, status, host expression]
    defined = []
    decls = []    # declarations of what no included header declares
    alias_no = [0]

    def alias(type_spelling):
        n = 'om_t_%d' % alias_no[0]
        alias_no[0] += 1
        decls.append('using %s = %s;' % (n, type_spelling))
        return n

    def declare(name, type_spelling, is_c, is_var):
        n = alias(type_spelling)
        decls.append('%s%s %s;' % ('extern "C" ' if is_c else ('extern ' if is_var else ''), n, name))

    funcs = scan['funcs'] if scan else []
    counts = {}
    for f in funcs:
        counts[f['name']] = counts.get(f['name'], 0) + 1
    for f in funcs:
        name = f['name']
        defined.append(name)
        if not f['declared']:
            declare(name, f['type'], f['c'], False)
        host = name
        status = 0
        ename = name
        if name.endswith('__retail'):
            ename = host = name[:-len('__retail')]
            status = 3
            if not f.get('port_declared'):
                declare(host, f['type'], f['c'], False)
        elif name.endswith('__' + stem):
            ename = name[:-len('__' + stem)]
        if counts[name] > 1:  # overloads: name the one meant by its type
            expr = '(om_hostfn)static_cast<%s *>(&%s)' % (alias(f['type']), host)
        else:
            expr = '(om_hostfn)&%s' % host
        entries.append([ename, status, expr])
    proto_lines = []
    for unit, name, proto, where in ports:
        ret, host, args = split_proto(proto, where)
        entries[:] = [r for r in entries if r[0] != name]
        proto_lines.append('%s;' % proto.rstrip(';'))
        entries.append([name, 3, '(om_hostfn)&%s' % host])
    if unit_row:
        reason, count, uwhere = unit_row
        if len(stubs) > count:
            fail('%s: %s has %d stub rows; its unit row (%s) gives %d stubs' % (stubs[count][3], uname, len(stubs),
                                                                                 uwhere, count))
    sites = []
    for unit, reason, proto, where in stubs:
        ret, name, args = split_proto(proto, where)
        if unit_row and reason != unit_row[0]:
            fail('%s: the stubs of %s have the reason %r (%s), not %r' % (where, uname, unit_row[0], unit_row[2],
                                                                         reason))
        if any(r[0] == name for r in entries):
            fail('%s: %s/%s has a body; it cannot also be a stub' % (where, unit, name))
        entries.append([name, 4, '(om_hostfn)&%s' % name])
        sites.append((name, reason, faddr.get((unit, name), 0), ret, args))

    mapped, missing = [], 0
    for name, status, expr in entries:
        a = faddr.get((uname, name))
        if a is None:
            missing += 1
            continue
        mapped.append((a, status, name, expr))
    mapped.sort()
    for x, y in zip(mapped, mapped[1:]):
        if x[0] == y[0]:
            fail('%s: %s and %s have the same retail address 0x%08x' % (uname, x[2], y[2], x[0]))

    objs = []
    for g in scan['globals'] if scan else []:
        if not g['declared']:
            declare(g['name'], g['type'], False, True)
        sym, rsize, raw = data_desc(inv, g['elem'])
        a = daddr.get((uname, g['name']))
        raddr, size, exe = a if a else (0, 0, False)
        if a and sym and size != g['count'] * rsize:
            fail('the address table gives %s/%s %d bytes; its type has %d x %d'
                 % (uname, g['name'], size, g['count'], rsize))
        flags = (1 if raw else 0) | (2 if exe else 0)
        objs.append('    {%s, 0x%08x, %d, (void *)&%s, %d, %s, %d, %d},'
                    % (c_str(g['name']), raddr, size, g['name'], g['size'], '&' + sym if sym else 'nullptr',
                       g['count'], flags))

    L = ['// Generated by tools/gen/om_gen.py: the maps and stubs of the unit %s. Do not edit.' % uname,
         '#include "port/data/om_units.h"', '#include "port/data/om_layouts_gen.h"']
    if sites:
        L.append('#include "port/host/om_stubs.h"')
    L.append('')
    # The unit's own includes, so that every declaration below has the type
    # and linkage the unit gave it.
    incs = list(scan['includes']) if scan else []
    if os.path.exists(os.path.join(root, uname + '.h')) and '"%s.h"' % uname not in incs:
        incs.append('"%s.h"' % uname)
    is_c = bool(scan and scan['c'])
    if is_c:
        L.append('extern "C" {')
    L.extend('#include %s' % i for i in incs)
    if is_c:
        L.append('}')
    L.append('')
    L.extend(scan['local_types'] if scan else [])
    L.extend(decls)
    L.extend(proto_lines)
    if sites:
        L += ['', '// A stub keeps the console signature and ignores its arguments.',
              '#pragma GCC diagnostic ignored "-Wunused-parameter"']
    for name, reason, addr, ret, args in sites:
        L.append('static om_stub_site om_stub_site_%s = {%s, %s, %s, 0x%08x, 0, {0}, 0, nullptr};'
                 % (name, c_str(uname), c_str(name), c_str(reason), addr))
        L.append('%s %s(%s)' % (ret, name, args))
        L.append('{')
        L.append('    om_stub_hit(&om_stub_site_%s);' % name)
        if ret != 'void':
            L.append('    return {};')
        L.append('}')
    L.append('')
    if mapped:
        L.append('static const om_funcmap_entry om_funcmap_entries_%s[] = {' % uid)
        for a, st, name, expr in mapped:
            L.append('    {0x%08x, %d, %s, %s},' % (a, st, c_str(name), expr))
        L.append('};')
        L.append('extern const om_funcmap_unit om_funcmap_unit_%s = {%s, om_funcmap_entries_%s, %d};'
                 % (uid, c_str(uname), uid, len(mapped)))
    if objs:
        L.append('static const om_data_object om_data_objects_%s[] = {' % uid)
        L.extend(objs)
        L.append('};')
        L.append('extern const om_data_unit om_data_unit_%s = {%s, om_data_objects_%s, %d};'
                 % (uid, c_str(uname), uid, len(objs)))
    write(out_cpp, L)
    return {'unit': uname, 'first': mapped[0][0] if mapped else None, 'last': mapped[-1][0] if mapped else None,
            'functions': sorted(e[0] for e in entries), 'defined': sorted(defined),
            'stubs': sorted(s[0] for s in sites), 'globals': [g['name'] for g in scan['globals']] if scan else [],
            'mapped': len(mapped), 'objects': len(objs), 'missing': missing, 'stub_rows': len(sites)}


def data_desc(inv, elem):
    """(descriptor symbol or None, its retail size, raw) of a global's element."""
    k = elem['kind']
    if k == 'prim':
        return 'om_type_' + elem['key'], FIXED_SIZES[elem['key']], True
    if k == 'fnptr':
        return 'om_type_fnptr', 4, False
    if k == 'ptr':
        sym = inv['pointers'].get(elem['key']) if elem['key'] else None
        return (sym, 4, False) if sym else (None, 0, False)
    if k == 'record':
        r = inv['records'].get(elem['key']) if elem['key'] else None
        return (r['sym'], r['rsize'], r['plain']) if r else (None, 0, False)
    return None, 0, False


def unit_paths(out, uname):
    d = os.path.join(out, 'units')
    uid = ident(uname)
    return (os.path.join(d, 'om_unit_%s.cpp' % uid), os.path.join(d, '%s.frag.json' % uid),
            os.path.join(d, '%s.scan.json' % uid))


def run_unit(index, uname, source, tables, inv, root, args, out):
    out_cpp, frag, cache = unit_paths(out, uname)
    os.makedirs(os.path.dirname(out_cpp), exist_ok=True)
    scan = cached_scan(index, uname, source, args, cache) if source else None
    stubs, ports, units, faddr, daddr = tables
    p, s, row = split_ports(ports, stubs, units, uname)
    facts = emit_unit(uname, scan, (s, p, row, faddr, daddr), inv, root, out_cpp)
    write_json(frag, facts)
    return facts, (scan['read'] if scan else [])


# --- index step ----------------------------------------------------------------

def run_index(frags, tables, out_cpp):
    """The unit lists in address order, and the checks that span units."""
    stubs, ports, units, faddr, daddr = tables
    by_unit = {f['unit']: f for f in frags}
    for key in faddr:
        f = by_unit.get(key[0])
        if not f or key[1] not in f['functions']:
            fail('the address table names %s/%s, which no unit or port list has' % key)
    for key in daddr:
        f = by_unit.get(key[0])
        if not f or key[1] not in f['globals']:
            fail('the address table names the global %s/%s, which no unit has' % key)
    owner = {}
    for f in sorted(frags, key=lambda f: f['unit']):
        for n in f['defined']:
            owner.setdefault(n, f['unit'])
    for f in sorted(frags, key=lambda f: f['unit']):
        for n in f['stubs']:
            if n in owner and owner[n] != f['unit']:
                fail('%s/%s is a stub, but %s defines it' % (f['unit'], n, owner[n]))
            owner.setdefault(n, f['unit'])
    table = sorted((f for f in frags if f['mapped']), key=lambda f: f['first'])
    for a, b in zip(table, table[1:]):
        if a['last'] >= b['first']:
            fail('the address ranges of %s and %s overlap' % (a['unit'], b['unit']))
    missing = sum(f['missing'] for f in frags)
    if missing:
        print('om_gen: %d functions have no retail address yet and are left out of the function maps' % missing,
              file=sys.stderr)
    # A stub needs the function's name and prototype; for the functions no
    # other source names, only the retail unit maps can give them.
    shorts = []
    for u, row in sorted(units.items()):
        n = row[1] - (by_unit[u]['stub_rows'] if u in by_unit else 0)
        if n > 0:
            shorts.append((u, n))
    if shorts:
        print('om_gen: %d of the %d stubs that the unit rows count have no stub row: only the retail unit maps '
              'name them (%s)' % (sum(n for u, n in shorts), sum(r[1] for r in units.values()),
                                  ', '.join('%s %d' % x for x in shorts)), file=sys.stderr)
    unaddressed = sum(1 for f in frags for n in f['stubs'] if (f['unit'], n) not in faddr)
    if unaddressed:
        print('om_gen: %d stub sites report the retail address 0: their addresses come from the retail unit maps '
              'into the address table' % unaddressed, file=sys.stderr)
    order = [f['unit'] for f in table] + sorted(f['unit'] for f in frags if not f['mapped'])
    data = [u for u in order if by_unit[u]['objects']]
    L = ['// Generated by tools/gen/om_gen.py: the unit lists of the function and data maps. Do not edit.',
         '#include "port/data/om_units.h"', '']
    L.extend('extern const om_funcmap_unit om_funcmap_unit_%s;' % ident(f['unit']) for f in table)
    L.extend('extern const om_data_unit om_data_unit_%s;' % ident(u) for u in data)
    L.append('')
    L.append('const om_funcmap_unit *const om_funcmap_units[] = {')
    L.extend('    &om_funcmap_unit_%s,' % ident(f['unit']) for f in table)
    if not table:
        L.append('    nullptr,')
    L.append('};')
    L.append('const uint32_t om_funcmap_unit_count = %d;' % len(table))
    L.append('const om_data_unit *const om_data_units[] = {')
    L.extend('    &om_data_unit_%s,' % ident(u) for u in data)
    if not data:
        L.append('    nullptr,')
    L.append('};')
    L.append('const uint32_t om_data_unit_count = %d;' % len(data))
    write(out_cpp, L)


def find_units(root, dirs, port_units):
    """unit name -> its source (None for units known only from the port list)."""
    units = {}
    for d in dirs:
        folder = os.path.join(root, d)
        if not os.path.isdir(folder):
            continue
        for fn in sorted(os.listdir(folder)):
            if fn.endswith(('.cpp', '.c')):
                units['%s/%s' % (d, fn.rsplit('.', 1)[0])] = os.path.join(folder, fn)
    for u in port_units:
        units.setdefault(u, None)
    return units


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--mode', choices=['all', 'layouts', 'unit', 'index'], default='all')
    ap.add_argument('--root', required=True)
    ap.add_argument('--units', nargs='*', default=[])
    ap.add_argument('--unit', help='unit mode: the unit ("kacore/kafile")')
    ap.add_argument('--source', help='unit mode: its source, if it has one')
    ap.add_argument('--fragments', nargs='*', default=[], help='index mode: the units\' .frag.json files')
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
        inv_path = os.path.join(a.out, 'om_layouts.json')
        tables_read = [p for p in (a.port_list, a.addresses) if p]

        def tables():
            stubs, ports, units = read_port_list(a.port_list)
            faddr, daddr = read_addresses(a.addresses)
            return stubs, ports, units, faddr, daddr

        def inventory():
            with open(inv_path, encoding='utf-8') as f:
                return json.load(f)

        if a.mode == 'layouts':
            read = run_layouts(index, a.catalogue, incs, a.out)
            if a.depfile:
                write_depfile(a.depfile, os.path.join(a.out, 'om_layouts_gen.h'), read)
        elif a.mode == 'unit':
            facts, read = run_unit(index, a.unit, a.source, tables(), inventory(), a.root, incs, a.out)
            if a.depfile:
                write_depfile(a.depfile, unit_paths(a.out, a.unit)[0], list(read) + tables_read + [inv_path])
        elif a.mode == 'index':
            frags = []
            for p in a.fragments:
                with open(p, encoding='utf-8') as f:
                    frags.append(json.load(f))
            run_index(frags, tables(), os.path.join(a.out, 'om_units_index.cpp'))
        else:
            run_layouts(index, a.catalogue, incs, a.out)
            t = tables()
            inv = inventory()
            units = find_units(a.root, a.units, {r[0] for r in t[0]} | {r[0] for r in t[1]} | set(t[2]))
            frags = [run_unit(index, u, src, t, inv, a.root, incs, a.out)[0] for u, src in sorted(units.items())]
            run_index(frags, t, os.path.join(a.out, 'om_units_index.cpp'))
    except GenError as e:
        print('om_gen: error: %s' % e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
