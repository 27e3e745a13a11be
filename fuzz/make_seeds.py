#!/usr/bin/env python3
"""Writes the named seeds of the fuzz targets (valid records, lists and replies)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def word(v):
    return bytes([1, 4]) + struct.pack('<I', v & 0xFFFFFFFF)


def text(s):
    b = s.encode() + b'\0'
    return bytes([2, len(b)]) + b


def record(*elements):
    return bytes([len(elements)]) + b''.join(elements)


def number(id_, name, attr, index, base, step, count, extras=()):
    e = [word(id_), text(name), word(attr), word(index), word(base), word(step), word(count)]
    if extras:
        e.append(word(len(extras)))
        e += [text(x) for x in extras]
    return record(*e)


def boolean(id_, name, attr, index):
    return record(word(id_), text(name), word(attr), word(index))


def string(id_, name, attr, index, options):
    return record(word(id_), text(name), word(attr), word(index), word(len(options)), *[text(o) for o in options])


vcore = number(0x0E020020, 'CPU Core Voltage', 0, 41, 600, 5, 241, ['Auto'])
llc = number(0x0E020021, 'Load Line', 0, 2, (0xFE << 24) | 125, 25, 8)
phase = boolean(0x0E070028, 'CPU Power Phase Control', 0, 1)
mode = string(0x0E080022, 'VRM Frequency Mode', 0, 1, ['Auto', 'Manual'])
freq = number(0x0E020025, 'VRM Frequency', 0, 3, 300, 50, 10)
unusable = boolean(0x0E070027, 'Locked', 0x40000000, 0)
selector = number(0x030600F0, 'CPU Ratio Selector', 0, 3, 1, 1, 4)
ratio = number(0x03000013, 'CPU Core Ratio', 0, 35, 8, 1, 50, ['Auto'])

items = {
    'number': (0x00, [vcore]),
    'number-wide': (0x01, [vcore, llc]),
    'boolean': (0x00, [phase]),
    'string': (0x01, [mode]),
    'mixed': (0x01, [vcore, llc, mode, freq, phase, unusable]),
    'mixed-faults': (0x0D, [vcore, mode, freq, phase]),
    'absent-group': (0x02, [vcore]),
    'ratio': (0x11, [selector, ratio]),
    'overstated-count': (0x31, [vcore, llc, mode, selector, ratio]),
    'list-past-buffer': (0x71, [vcore, llc, mode, selector, ratio]),
    'short-id-at-buffer-end': (0x81, [record(bytes([1, 2, 0x13, 0x00])), vcore]),
    # 400 records without elements: a group list larger than the program's buffer.
    'list-past-buffer-size': (0x00, [record()] * 400),
    # A zero run of 4096 bytes (length 0xFF): a record larger than the buffer.
    'record-past-buffer-size': (0x00, [bytes([2, 1, 4]) + struct.pack('<I', 0x0E020020) + bytes([1, 0xFF])]),
}
out = os.path.join(here, 'corpus', 'ItemListFuzzer')
os.makedirs(out, exist_ok=True)
for name, (flags, records) in items.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes([flags]) + b''.join(records))

# One record each; flags 0 picks the item class by the id, 1-3 force one.
records = {
    'number': (0, vcore),
    'number-signed-base': (0, llc),
    'boolean': (0, phase),
    'string': (0, mode),
    'number-no-extras': (0, freq),
    'ratio-selector': (0, selector),
    'string-as-number': (1, mode),
    'number-as-string': (3, vcore),
}
out = os.path.join(here, 'corpus', 'ItemRecordFuzzer')
os.makedirs(out, exist_ok=True)
for name, (flags, rec) in records.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes([flags]) + rec)

replies = {
    'state-2': b'\0' + struct.pack('<III', 1, 2, 0x55),
    'longer': b'\0' + struct.pack('<IIIII', 1, 4, 5, 6, 7),
    'short': b'\0' + struct.pack('<II', 1, 2),
    'status-0': b'\0' + struct.pack('<III', 0, 2, 3),
    'overlong': b'\1' + struct.pack('<III', 1, 3, 9) + b'\xee' * 600,
    'no-service': b'\4',
}
out = os.path.join(here, 'corpus', 'ServiceReplyFuzzer')
os.makedirs(out, exist_ok=True)
for name, data in replies.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
