#!/usr/bin/env python3
"""Writes the seed cards of the card-writer fuzzer into corpus/: small
formatted cards (512-byte pages, 2 pages a cluster, 32 clusters: the
superblock, the indirect FAT in cluster 1, the FAT in cluster 2, allocatable
clusters from 3, the root folder in allocatable cluster 0), one holding a
game save, and damaged copies of it. Built here from the card layout alone,
not by the program's own writer."""
import os
import struct

PAGE, PPC, CLUSTERS, OFFSET = 512, 2, 32, 3
USABLE = CLUSTERS - OFFSET
CB = PAGE * PPC
LAST, FREE = 0xFFFFFFFF, 0x7FFFFFFF
STAMP = bytes([0, 20, 13, 7, 15, 11]) + struct.pack('<H', 2023)


def parity(v):
    return bin(v).count('1') & 1


def ecc(chunk):
    col, l0, l1 = 0x77, 0x7F, 0x7F
    for i, b in enumerate(chunk):
        col ^= (parity(b & 0x55) | parity(b & 0x33) << 1 | parity(b & 0x0F) << 2 |
                parity(b & 0xAA) << 4 | parity(b & 0xCC) << 5 | parity(b & 0xF0) << 6)
        if parity(b):
            l0 ^= ~i & 0xFF
            l1 ^= i
    return bytes([col, l0 & 0x7F, l1])


class Card:
    def __init__(self):
        self.data = bytearray(CLUSTERS * CB)
        self.fat = [FREE] * (CB // 4)
        self.next = 0
        sb = bytearray(340)
        sb[0:28] = b'Sony PS2 Memory Card Format '
        sb[28:35] = b'1.2.0.0'
        struct.pack_into('<HHH', sb, 40, PAGE, PPC, 16)
        struct.pack_into('<IIII', sb, 48, CLUSTERS, OFFSET, USABLE, 0)
        struct.pack_into('<I', sb, 80, 1)
        sb[336], sb[337] = 2, 0x2B
        self.data[0:340] = sb
        self.set_word(1, 0, 2)

    def set_word(self, cluster, index, value):
        struct.pack_into('<I', self.data, cluster * CB + 4 * index, value)

    def chain(self, payload):
        n = max(1, -(-len(payload) // CB)) if payload else 0
        first = LAST
        clusters = list(range(self.next, self.next + n))
        self.next += n
        for k, c in enumerate(clusters):
            self.fat[c] = (clusters[k + 1] | 0x80000000) if k + 1 < n else LAST
            at = (c + OFFSET) * CB
            part = payload[k * CB:(k + 1) * CB]
            self.data[at:at + len(part)] = part
        return clusters[0] if clusters else first, clusters


def entry(mode, length, cluster, name, index=0):
    e = bytearray(512)
    struct.pack_into('<HHI', e, 0, mode, 0, length)
    e[8:16] = STAMP
    struct.pack_into('<II', e, 16, cluster, index)
    e[24:32] = STAMP
    e[64:64 + len(name)] = name.encode()
    return bytes(e)


def build(files_by_folder, empty_with_cluster=False):
    """files_by_folder: [(folder, [(name, bytes)])]. Returns the card and
    the clusters of every chain by name."""
    card = Card()
    chains = {}
    n_root = 2 + len(files_by_folder)
    root_first, chains['/'] = card.chain(bytes(n_root * 512))  # filled below
    folders = []
    for fi, (folder, files) in enumerate(files_by_folder):
        entries = [None, None]
        for name, payload in files:
            first, cl = card.chain(payload)
            if empty_with_cluster and not payload:
                first, cl = card.chain(bytes(1))
            chains[folder + '/' + name] = cl
            entries.append(entry(0x8497, len(payload), first, name))
        entries[0] = entry(0x8427, 0, 0, '.', 2 + fi)
        entries[1] = entry(0x8427, 0, 0, '..')
        blob = b''.join(entries)
        first, cl = card.chain(blob)
        chains[folder] = cl
        folders.append(entry(0x8427, len(entries), first, folder))
    root = entry(0x8427, n_root, 0, '.') + entry(0xA426, 0, 0, '..') + b''.join(folders)
    for k, c in enumerate(chains['/']):
        at = (c + OFFSET) * CB
        card.data[at:at + CB] = root[k * CB:(k + 1) * CB].ljust(CB, b'\0')
    return card, chains


def image(card, spare):
    for i, v in enumerate(card.fat):
        card.set_word(2, i, v)
    if not spare:
        out = bytearray(card.data)
        out[337] = 0x2A
        return bytes(out)
    out = bytearray()
    for p in range(CLUSTERS * PPC):
        page = card.data[p * PAGE:(p + 1) * PAGE]
        out += page + b''.join(ecc(page[j * 128:(j + 1) * 128]) for j in range(4)) + bytes(4)
    return bytes(out)


SAVE = [('BESLES-59147', [('tarko.ico', b'i' * 100), ('icon.sys', b's' * 964),
                          ('BESLES-59147', bytes(4)), ('BESLES-59147slot00', bytes(range(256)) * 16 + b'x' * 48)]),
        ('OTHER', [('keep', b'k' * 1500)])]

seeds = {}
seeds['formatted'] = image(build([])[0], False)
seeds['formatted-ecc'] = image(build([])[0], True)
seeds['save'] = image(build(SAVE)[0], False)
seeds['save-ecc'] = image(build(SAVE)[0], True)

# The indirect FAT points the FAT at the superblock's cluster: the first
# FAT write would overwrite the card's magic.
card, _ = build([])
img = bytearray(image(card, False))
struct.pack_into('<I', img, 1 * CB, 0)
seeds['fat-on-superblock'] = bytes(img)

# Chains whose last cluster's FAT entry looks free: the save folder's, the
# icon's description and another folder's file.
for what in ('BESLES-59147', 'BESLES-59147/icon.sys', 'OTHER/keep'):
    card, chains = build(SAVE)
    card.fat[chains[what][-1]] = FREE
    seeds['free-looking-' + what.split('/')[-1].lower()] = image(card, False)

# An empty file that an older writer gave one cluster.
card, _ = build([('BESLES-59147', SAVE[0][1] + [('empty', b'')])], empty_with_cluster=True)
seeds['empty-with-cluster'] = image(card, False)

# A root whose "." counts one entry: a new folder must not land in the ".."
# slot, where no lookup finds it.
card, _ = build([])
img = bytearray(image(card, False))
struct.pack_into('<I', img, (OFFSET + 0) * CB + 4, 1)
seeds['root-dot-counts-one'] = bytes(img)

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)
