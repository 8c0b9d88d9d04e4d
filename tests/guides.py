#!/usr/bin/env python3
"""Follows a guide of the Windows zip step by step, as a new user would.

  guides.py --guide=NAME --runner=RUNNER --work=DIR --subst=EXE
            --example=FILE --report=FILE (--zip=ZIP | --install=TREE --name=FOLDER --cmake=CMAKE)

The guide is read as it is in the zip (or as the Windows build installs it,
under the zip's folder name, with --install). Its steps are the lines
indented by four blanks in its section of the first run, each a line typed
into Wine's cmd, in order, in a Wine prefix of its own that has no drive M:
(the runner's "fresh" one) and whose user's name has a blank in it. The
test passes only if every step succeeds, the program prints the report with
status 0, and "subst M: /D" then removes drive M:.

Where Wine is not Windows, or a step is a person's and not a command, the
test stands in for it and says so; see stand_in and NOT_RUN.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

# Each guide, and the title of its section of the first run.
GUIDES = {
    "README.txt": "First run, step by step",
    "LOEMIND.txt": "Esimene käivitamine samm-sammult",
}

# A user whose folder's name needs the quotes that the guide puts around it.
USER = "Mari Maasikas"

MARK = "@@guide-step"

# How the runner ends a run that tells nothing: EX_TEMPFAIL, and its word.
VOID = 75, b"this run is void"

NOT_RUN = [
    "opening Command Prompt from the Start menu: the test starts cmd, "
    "and types each step into it",
    "Explorer's Extract All: the test copies the zip's folder into "
    "Downloads\\<the zip's name>, as Explorer puts it there",
    "Notepad's typing and File > Save: the test copies the example, "
    "with the CR LF ends that Notepad writes, to the file that notepad opens",
    "the guide's other ways to save the file (Notepad's Save as, PowerShell, "
    "Excel) and a double-click in Explorer: not run",
]


def windows_path(path):
    """The path as Wine's drive Z: (the root) shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def section(text, title):
    """The lines of the guide's section under that title, to the next title."""
    lines = text.split("\n")
    is_title = lambda i: i + 1 < len(lines) and re.fullmatch(r"-+", lines[i + 1]) and \
        len(lines[i + 1]) == len(lines[i])
    starts = [i for i in range(len(lines)) if is_title(i)]
    for n, start in enumerate(starts):
        if lines[start] == title:
            end = starts[n + 1] if n + 1 < len(starts) else len(lines)
            return lines[start + 2:end]
    return None


def stand_in(command, args, example):
    """What is typed for a step of the guide, and why it differs, if it does."""
    word, _, rest = command.partition(" ")
    if word.lower() == "subst":
        # Wine's subst is a stub: it makes no drive and reports success, for
        # a folder that does not exist too. Windows' refuses such a folder.
        return (f'"{windows_path(args.subst)}" {rest}',
                "Wine's subst makes no drive; the tests' subst.exe does what Windows' does")
    if word.lower() == "notepad":
        return (f'copy /b "{windows_path(example)}" {rest}',
                "Notepad is a person's step; the test writes the file that notepad opens")
    return command, None


def unpack(args):
    """The zip's folder as Extract All leaves it, and the name of the zip."""
    unpacked = os.path.join(args.work, "unpacked")
    if args.zip:
        with zipfile.ZipFile(args.zip) as z:
            z.extractall(unpacked)
        name = os.path.basename(args.zip)[:-len(".zip")]
        tops = os.listdir(unpacked)
        if len(tops) != 1:
            sys.exit(f"{args.zip} does not hold one folder: {tops}")
        return unpacked, name, os.path.join(unpacked, tops[0])
    # The zip's files as the build installs them, with the zip's folder name.
    folder = os.path.join(unpacked, args.name)
    subprocess.run([args.cmake, "--install", args.install, "--prefix", folder],
                   check=True, stdout=subprocess.DEVNULL)
    return unpacked, args.name, folder


def cmd(runner, typed_file, requests, env):
    """How cmd ends and what it writes, given what is typed, with each drive
    that subst.exe asks for made or taken away as it asks (see subst.cpp)."""
    # Wine's cmd reads a pipe's lines wrong, a file's right: what is typed
    # comes from a file.
    out_file, err_file = typed_file + ".out", typed_file + ".err"
    request = os.path.join(requests, "request")
    with open(typed_file, "rb") as stdin, open(out_file, "wb") as out, open(err_file, "wb") as err:
        session = subprocess.Popen([runner, "fresh", "cmd"], stdin=stdin, stdout=out, stderr=err,
                                   env=env)
        deadline = time.monotonic() + 600
        while session.poll() is None:
            if time.monotonic() > deadline:
                session.kill()
                session.wait()
                break
            if os.path.exists(request):
                with open(request, encoding="utf-8") as f:
                    drive = f.read().split("\n")[:2]
                subprocess.run([runner, "fresh-drive"] + [d for d in drive if d], check=True,
                               stdin=subprocess.DEVNULL)
                os.remove(request)
            time.sleep(0.05)
    with open(out_file, "rb") as out, open(err_file, "rb") as err:
        return session.returncode, out.read(), err.read()


def main():
    parser = argparse.ArgumentParser()
    for option in ("guide", "runner", "work", "subst", "example", "report", "zip", "install",
                   "name", "cmake"):
        parser.add_argument(f"--{option}")
    args = parser.parse_args()
    if args.guide not in GUIDES:
        sys.exit(f"no guide {args.guide!r}")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)

    unpacked, zip_name, folder = unpack(args)
    with open(os.path.join(folder, args.guide), encoding="utf-8-sig", newline="") as f:
        text = f.read().replace("\r\n", "\n")
    lines = section(text, GUIDES[args.guide])
    if lines is None:
        sys.exit(f"{args.guide} has no section {GUIDES[args.guide]!r}")
    commands = [line[4:] for line in lines if re.match(r"    \S", line)]

    # What a person types into Notepad, as Notepad saves it.
    with open(args.example, encoding="ascii") as f:
        example = os.path.join(args.work, "ValiArv.txt")
        with open(example, "w", encoding="ascii", newline="\r\n") as out:
            out.write(f.read())
    with open(args.report, encoding="latin-1") as f:
        report = f.read().replace("\n", "\r\n").encode("latin-1")

    print("Not run here:")
    for step in NOT_RUN:
        print(f"  {step}")
    typed = [f'xcopy /e /i /q "{windows_path(unpacked)}" "%USERPROFILE%\\Downloads\\{zip_name}"']
    steps = ["Extract All"] + commands
    print(f"step 0, Extract All: {typed[0]}")
    for n, command in enumerate(commands, 1):
        line, why = stand_in(command, args, example)
        typed.append(line)
        print(f"step {n}: {command}" + (f"\n  typed: {line}\n  ({why})" if why else ""))

    session = "@echo off\r\n"
    for n, line in enumerate(typed):
        session += f"{line}\r\necho {MARK} {n} %ERRORLEVEL%\r\nif %ERRORLEVEL% neq 0 exit\r\n"
    session += f"if exist M:\\ (echo {MARK} M: is still there) else (echo {MARK} M: gone)\r\nexit\r\n"
    typed_file = os.path.join(args.work, "typed.txt")
    with open(typed_file, "w", encoding="ascii", newline="") as f:
        f.write(session)

    requests = os.path.join(args.work, "requests")
    os.makedirs(requests)
    env = dict(os.environ, USER=USER, LOGNAME=USER, VALIARV_SUBST_REQUESTS=windows_path(requests))
    # A run that the runner calls void (its Wine's server crashed under the
    # emulation) tells nothing of the guide: it is followed again, once.
    for attempt in (1, 2):
        subprocess.run([args.runner, "fresh-start"], check=True, env=env, stdin=subprocess.DEVNULL)
        status, out, err = cmd(args.runner, typed_file, requests, env)
        if status != VOID[0] or VOID[1] not in err or attempt == 2:
            break
        print(f"{err.decode('latin-1').strip().splitlines()[-1]}; the guide again")
        for left in os.listdir(requests):
            os.remove(os.path.join(requests, left))

    # Each step's output and status.
    parts = re.split(rb"(?m)^" + MARK.encode() + rb" (\d+) (-?\d+)\r\n", out)
    outputs, statuses = parts[0:-1:3], [int(s) for s in parts[2::3]]
    faults = []
    if len(statuses) < len(typed) or any(statuses):
        failed = next((n for n, s in enumerate(statuses) if s), len(statuses))
        what = f"status {statuses[failed]}" if failed < len(statuses) else "no end"
        faults.append(f"step {failed}, {steps[failed]}, failed: {what}")
    program = [n for n, c in enumerate(commands, 1) if re.match(r"(\S*\\)?valiarv(\.exe)?$", c, re.I)]
    if len(program) != 1:
        faults.append(f"the guide runs the program {len(program)} times, not once")
    elif not faults and outputs[program[0]] != report:
        faults.append(f"step {program[0]} printed {outputs[program[0]]!r}, not the report")
    removal = [n for n, c in enumerate(commands, 1) if re.fullmatch(r"subst M: /D", c, re.I)]
    if not removal or (program and removal[-1] < program[-1]):
        faults.append("the guide does not remove drive M: after the program")
    elif not faults and not out.rstrip().endswith(f"{MARK} M: gone".encode()):
        faults.append("drive M: is still there after the guide's subst M: /D")

    if faults:
        print("what cmd wrote:\n" + out.decode("latin-1"))
        print("and on its standard error:\n" + err.decode("latin-1"))
        for fault in faults:
            print(f"{args.guide}: {fault}", file=sys.stderr)
        return 1
    print(f"{args.guide}: every step passed, the report with status 0, drive M: removed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
