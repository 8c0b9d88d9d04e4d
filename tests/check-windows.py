#!/usr/bin/env python3
"""Checks what a Windows user gets.

  check-windows.py exe EXE VERSION COPYRIGHT
      the version resource of a Windows program, read back out of it
  check-windows.py zip ZIP VERSION COPYRIGHT
      the zip: its files, the guides' and the licence's encoding and line
      ends, the guides' lines within 80 columns and their titles' underlines,
      the HTML manuals with their stylesheet and for a Windows user, and the
      version resource of the program in it
"""
import os
import re
import sys
import zipfile

import pefile

GUIDES = ["README.txt", "LOEMIND.txt"]
MANUALS = {"valiarv-en.html": "en", "valiarv-et.html": "et"}
FILES = sorted(["valiarv.exe", "LICENSE"] + GUIDES + list(MANUALS))
BOM = b"\xef\xbb\xbf"
# The stylesheet that each manual page carries inside it.
STYLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "man", "manual.css")


def version_resource(data):
    pe = pefile.PE(data=data)
    strings = {}
    for group in getattr(pe, "FileInfo", []):
        for info in group if isinstance(group, list) else [group]:
            for table in getattr(info, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    return strings, fixed


def check_exe(data, version, copyright):
    strings, fixed = version_resource(data)
    if fixed is None:
        return ["no version resource"]
    want = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "valiarv",
        "OriginalFilename": "valiarv.exe",
        "LegalCopyright": copyright,
    }
    faults = [f"{k} is {strings.get(k)!r}, not {v!r}" for k, v in want.items() if strings.get(k) != v]
    if not strings.get("FileDescription"):
        faults.append("no FileDescription")
    major, minor, patch = (int(p) for p in version.split("."))
    numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16)
    if numbers != (major, minor, patch):
        faults.append(f"the fixed file version is {numbers}, not {(major, minor, patch)}")
    if not faults:
        print(f"version resource: {strings['FileDescription']}, {version}, {copyright}")
    return faults


def line_end_faults(name, text):
    faults = []
    if text.replace("\r\n", "").count("\n") or text.replace("\r\n", "").count("\r"):
        faults.append(f"{name} has line ends other than CR LF")
    if not text.endswith("\r\n"):
        faults.append(f"{name} does not end with CR LF")
    return faults


def check_guide(name, data):
    faults = []
    if not data.startswith(BOM):
        faults.append(f"{name} does not start with the UTF-8 byte-order mark")
    try:
        text = data[len(BOM):].decode("utf-8")
    except UnicodeDecodeError as e:
        return faults + [f"{name} is not UTF-8: {e}"]
    faults += line_end_faults(name, text)
    if "@" in text:
        faults.append(f"{name} has a placeholder left in it")
    # As Notepad shows it in a window of 80 columns, every title underlined
    # to its end and no further.
    lines = text.split("\r\n")
    for n, line in enumerate(lines, 1):
        if len(line) > 80:
            faults.append(f"{name} line {n} is {len(line)} columns long, more than 80")
        if n > 1 and len(line) >= 3 and set(line) in ({"="}, {"-"}) and len(line) != len(lines[n - 2]):
            faults.append(f"{name} line {n} underlines {len(lines[n - 2])} characters with {len(line)}")
    return faults


def check_license(data, copyright):
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError as e:
        return [f"LICENSE is not ASCII: {e}"]
    faults = line_end_faults("LICENSE", text)
    if f"\r\n{copyright}\r\n" not in text:
        faults.append(f"LICENSE lacks the line {copyright!r}")
    return faults


def check_manual(name, data, language, style):
    faults = []
    text = data.decode("utf-8", errors="replace")
    if '<meta charset="utf-8"/>' not in text:
        faults.append(f"{name} does not declare its character set")
    if f'<html lang="{language}">' not in text:
        faults.append(f"{name} does not say that it is in the language {language!r}")
    head = text.split("</head>", 1)[0]
    if f"<style>\n{style}  </style>" not in head:
        faults.append(f"{name} does not carry the stylesheet man/manual.css in its head")
    # It stands alone, and does nothing but show.
    if re.search(r"<(script|link|iframe|object|embed)\b|<[^>]*\son[a-z]+\s*=|javascript:", text, re.I):
        faults.append(f"{name} has a script or loads something from outside")
    if "V&#x00E4;iksem aktiivsus:" not in text and "Väiksem aktiivsus:" not in text:
        faults.append(f"{name} lacks the heading Väiksem aktiivsus:")
    if not text.rstrip().endswith("</html>"):
        faults.append(f"{name} is not a whole HTML page")
    # A tab or a window of it tells which page it is, in its language.
    title = re.search(r"<title>(.*?)</title>", text)
    if not title or not title.group(1).startswith("valiarv &#x2014; ") or "VALIARV(1)" in title.group(1):
        faults.append(f"{name} has no title of its own: {title.group(1) if title else None!r}")
    # It speaks to a Windows user: of no Linux locale, folder or build variable.
    for linux in ("LC_ALL", "LC_CTYPE", "LANG", "/mnt", "VALIARV_DRIVE_ROOT", "CMake"):
        if linux in text:
            faults.append(f"{name} speaks of {linux}")
    # A narrow window breaks a path in the text after a backslash, not
    # inside a name; a command stays one line.
    body = text.split("</head>", 1)[-1]
    if re.search(r"\\(?!<wbr>)", re.sub(r"<pre>.*?</pre>", "", body, flags=re.S)):
        faults.append(f"{name} has a backslash that a line may not break after")
    if "<wbr>" in "".join(re.findall(r"<pre>.*?</pre>", body, flags=re.S)):
        faults.append(f"{name} breaks a command")
    # Nor a word such as UTF-16 or Set-Content after its hyphen.
    words = re.sub(r"<[^>]*>", "", re.sub(r'<pre>.*?</pre>|<span class="nw">.*?</span>', "", body, flags=re.S))
    if re.search(r"[^\W_]-[^\W_]", words):
        faults.append(f"{name} has a hyphen that a line may break after")
    return faults


def check_zip(path, version, copyright):
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        tops = {n.split("/", 1)[0] for n in names}
        if len(tops) != 1:
            return [f"the files are not in one folder: {sorted(tops)}"]
        top = tops.pop()
        files = sorted(n.split("/", 1)[1] for n in names)
        print(f"{path}: {top}/ holds {', '.join(files)}")
        if files != FILES:
            return [f"it holds {files}, not {FILES}"]
        read = lambda name: z.read(f"{top}/{name}")
        faults = []
        for g in GUIDES:
            faults += check_guide(g, read(g))
        with open(STYLE, encoding="utf-8") as f:
            style = f.read()
        for m, language in MANUALS.items():
            faults += check_manual(m, read(m), language, style)
        titles = {b"".join(re.findall(rb"<title>.*?</title>", read(m))) for m in MANUALS}
        if len(titles) != len(MANUALS):
            faults.append(f"the manuals' titles are not each their own: {titles}")
        faults += check_license(read("LICENSE"), copyright)
        faults += check_exe(read("valiarv.exe"), version, copyright)
        return faults


def main(argv):
    if len(argv) != 5 or argv[1] not in ("exe", "zip"):
        print(__doc__, file=sys.stderr)
        return 2
    what, path, version, copyright = argv[1:]
    if what == "exe":
        with open(path, "rb") as f:
            faults = check_exe(f.read(), version, copyright)
    else:
        faults = check_zip(path, version, copyright)
    for fault in faults:
        print(f"{path}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
