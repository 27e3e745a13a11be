#!/usr/bin/env python3
"""A journal socket of the test's own: binds a SOCK_DGRAM unix socket where
the journal's would be, and writes each entry it receives (from the datagram,
or from the memory file a datagram carries) to OUT as one line of JSON, its
fields in order, until the file STOP exists.

  journal_reader.py SOCKET OUT READY STOP
"""
import json
import os
import socket
import struct
import sys


def parse(entry):
    fields, at = [], 0
    while at < len(entry):
        end = min(i for i in (entry.find(b"=", at), entry.find(b"\n", at)) if i >= 0)
        key = entry[at:end].decode()
        if entry[end:end + 1] == b"=":
            line = entry.index(b"\n", end)
            fields.append([key, entry[end + 1:line].decode()])
            at = line + 1
        else:
            size = struct.unpack("<Q", entry[end + 1:end + 9])[0]
            data = entry[end + 9:end + 9 + size]
            if entry[end + 9 + size:end + 10 + size] != b"\n":
                fields.append(["TORN", key])
                break
            fields.append([key, data.decode()])
            at = end + 10 + size
    return fields


def main():
    path, out, ready, stop = sys.argv[1:5]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind(path)
    sock.settimeout(0.1)
    open(ready, "w").close()
    with open(out, "a") as log:
        while not os.path.exists(stop):
            try:
                data, ancillary, _flags, _address = sock.recvmsg(1 << 22, socket.CMSG_SPACE(4))
            except socket.timeout:
                continue
            for level, kind, payload in ancillary:
                if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                    fd = struct.unpack("i", payload[:4])[0]
                    data = os.pread(fd, 1 << 26, 0)
                    os.close(fd)
            log.write(json.dumps(parse(data)) + "\n")
            log.flush()


if __name__ == "__main__":
    main()
