#!/usr/bin/env python3
"""Takes out of a package what tells only how and by whom it was built.

  normalize-package.py PACKAGE...

A .deb's ar members get the mode that dpkg-deb gives them, 0644, whatever
the umask of the build. A .zip's entries keep their Unix extra fields, but
with uid and gid 0 for any builder. Both are changed in place: sizes,
offsets and checksums stay as they are.
"""
import struct
import sys


def deb(data):
    if data[:8] != b"!<arch>\n":
        raise ValueError("not an ar archive")
    at = 8
    while at < len(data):
        size = int(data[at + 48 : at + 58])
        data[at + 40 : at + 48] = b"100644  "
        at += 60 + size + size % 2


def zero_owner(data, at, length):
    """Zeroes the uid and gid of Info-ZIP's Unix extra field (0x7875)."""
    end = at + length
    while at + 4 <= end:
        tag, size = struct.unpack_from("<HH", data, at)
        if tag == 0x7875 and size >= 3:
            p = at + 5  # after the field's version
            for _ in ("uid", "gid"):
                n = data[p]
                data[p + 1 : p + 1 + n] = bytes(n)
                p += 1 + n
        at += 4 + size


def zip_(data):
    eocd = data.rfind(b"PK\x05\x06")
    if eocd < 0:
        raise ValueError("not a zip archive")
    (count,) = struct.unpack_from("<H", data, eocd + 10)
    (at,) = struct.unpack_from("<I", data, eocd + 16)
    for _ in range(count):
        if data[at : at + 4] != b"PK\x01\x02":
            raise ValueError("a central directory entry is not where it should be")
        name, extra, comment = struct.unpack_from("<HHH", data, at + 28)
        (local,) = struct.unpack_from("<I", data, at + 42)
        zero_owner(data, at + 46 + name, extra)
        local_name, local_extra = struct.unpack_from("<HH", data, local + 26)
        zero_owner(data, local + 30 + local_name, local_extra)
        at += 46 + name + extra + comment


def main(paths):
    for path in paths:
        with open(path, "rb") as f:
            data = bytearray(f.read())
        if path.endswith(".deb"):
            deb(data)
        elif path.endswith(".zip"):
            zip_(data)
        else:
            raise SystemExit(f"{path}: neither a .deb nor a .zip")
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
