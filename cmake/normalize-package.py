#!/usr/bin/env python3
"""Takes out of a package what tells only how and by whom it was built.

  normalize-package.py PACKAGE...

A .deb's ar members get the mode that dpkg-deb gives them, 0644, whatever
the umask of the build. A .zip's entries come in the order of their names,
whatever order the folder lists them in, with their MS-DOS times in UTC,
not in the builder's time zone, and keep their Unix extra fields but with
uid and gid 0 for any builder. What is compressed, and every
checksum, stays as it is.
"""
import struct
import sys
import time


def deb(data):
    """The .deb again, every ar member with mode 0644."""
    if data[:8] != b"!<arch>\n":
        raise ValueError("not an ar archive")
    at = 8
    while at < len(data):
        size = int(data[at + 48 : at + 58])
        data[at + 40 : at + 48] = b"100644  "
        at += 60 + size + size % 2
    return data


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


def unix_time(data, at, length):
    """The modification time in the extended timestamp field (0x5455)."""
    end = at + length
    while at + 4 <= end:
        tag, size = struct.unpack_from("<HH", data, at)
        if tag == 0x5455 and size >= 5 and data[at + 4] & 1:
            return struct.unpack_from("<i", data, at + 5)[0]
        at += 4 + size
    return None


def dos_time(t):
    """Time and date as MS-DOS has them, in UTC and not in the builder's zone."""
    g = time.gmtime(t)
    return (g.tm_hour << 11 | g.tm_min << 5 | g.tm_sec // 2,
            (g.tm_year - 1980) << 9 | g.tm_mon << 5 | g.tm_mday)


def zip_(data):
    """The zip again, its entries in the order of their names, which the
    archiver takes from the folder as it lists them."""
    eocd = data.rfind(b"PK\x05\x06")
    if eocd < 0:
        raise ValueError("not a zip archive")
    (count,) = struct.unpack_from("<H", data, eocd + 10)
    (directory,) = struct.unpack_from("<I", data, eocd + 16)
    entries = []
    at = directory
    for _ in range(count):
        if data[at : at + 4] != b"PK\x01\x02":
            raise ValueError("a central directory entry is not where it should be")
        name, extra, comment = struct.unpack_from("<HHH", data, at + 28)
        (local,) = struct.unpack_from("<I", data, at + 42)
        size = 46 + name + extra + comment
        entry = bytearray(data[at : at + size])
        zero_owner(entry, 46 + name, extra)
        t = unix_time(entry, 46 + name, extra)
        if t is not None:
            struct.pack_into("<HH", entry, 12, *dos_time(t))
        entries.append((bytes(entry[46 : 46 + name]), local, entry))
        at += size
    # Each entry's local header, data and data descriptor reach to the next.
    starts = sorted(local for _, local, _ in entries) + [directory]
    out = bytearray()
    for _, local, entry in sorted(entries):
        block = bytearray(data[local : starts[starts.index(local) + 1]])
        name, extra = struct.unpack_from("<HH", block, 26)
        zero_owner(block, 30 + name, extra)
        block[10:14] = entry[12:16]
        struct.pack_into("<I", entry, 42, len(out))
        out += block
    new_directory = len(out)
    for _, _, entry in sorted(entries):
        out += entry
    end = bytearray(data[eocd:])
    struct.pack_into("<I", end, 16, new_directory)
    return out + end


def main(paths):
    for path in paths:
        with open(path, "rb") as f:
            data = bytearray(f.read())
        if path.endswith(".deb"):
            data = deb(data)
        elif path.endswith(".zip"):
            data = zip_(data)
        else:
            raise SystemExit(f"{path}: neither a .deb nor a .zip")
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
