#!/usr/bin/env python3
"""What the 32-bit runner does when its Wine's server crashes under the
emulation, as now and then it does (a test then waited 600 s in CI).

  wine-crash.py --runner=RUNNER

The server is killed by hand, as a crash kills it, while cmd waits for its
input. The runner must end the program within seconds, with status 75 and
its word that the run is void; the next program must then run as ever, and
Wine's services and settings with it.
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import time

VOID = 75, b"wine-i386: Wine's server crashed under the emulation; this run is void\n"


def under(pid):
    """Every process under pid."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ")
    except OSError:
        return b""


def pid_namespace(pid):
    try:
        return os.readlink(f"/proc/{pid}/ns/pid")
    except OSError:
        return None


def in_namespace(namespace, word):
    """The processes of that pid namespace whose command lines hold word."""
    return [int(p) for p in filter(str.isdigit, os.listdir("/proc"))
            if pid_namespace(p) == namespace and word in command_line(p)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    args = parser.parse_args()
    faults = []

    # cmd waits for the input that the test never writes.
    waiting = subprocess.Popen([args.runner, "cmd"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    out = b""
    deadline = time.monotonic() + 120
    while not out.endswith(b">") and time.monotonic() < deadline:
        if select.select([waiting.stdout], [], [], 1)[0]:
            got = os.read(waiting.stdout.fileno(), 4096)
            if not got:
                break
            out += got
    if not out.endswith(b">"):
        sys.exit(f"cmd did not wait for its input: {out!r}")
    # Its client, in the namespaces of its Wine.
    clients = [p for p in under(waiting.pid) if b"/wine/wine cmd" in command_line(p) and
               pid_namespace(p) != pid_namespace(os.getpid())]
    if not clients:
        sys.exit("no cmd under the runner")
    own = pid_namespace(clients[0])
    servers = in_namespace(own, b"/wineserver")
    if not servers:
        sys.exit("no server beside cmd")
    for server in servers:
        os.kill(server, signal.SIGSEGV)
    killed = time.monotonic()
    try:
        _, err = waiting.communicate(timeout=30)
        took = time.monotonic() - killed
        print(f"the runner ended {took:.1f} s after the server's end, with status {waiting.returncode}")
        if (waiting.returncode, err[-len(VOID[1]):]) != VOID:
            faults.append(f"status {waiting.returncode} and stderr {err!r}, not {VOID}")
    except subprocess.TimeoutExpired:
        os.killpg(waiting.pid, signal.SIGKILL)
        waiting.communicate()
        faults.append("the runner did not end in 30 s")

    # The Wine is whole again for the next program.
    after = subprocess.run([args.runner, "cmd", "/c", "echo", "ok"], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=300)
    if (after.returncode, after.stdout, after.stderr) != (0, b"ok\r\n", b""):
        faults.append(f"the next program: status {after.returncode}, stdout {after.stdout!r}, "
                      f"stderr {after.stderr!r}")
    # Its services too, which crash soon under a server that a client started.
    time.sleep(2)
    if not in_namespace(own, b"services.exe"):
        faults.append("Wine's services do not run after the next program")
    # And its settings, which the server had not saved: without the null
    # driver a console of its own, as Explorer gives, has no window.
    query = subprocess.run([args.runner, "reg", "query", "HKCU\\Software\\Wine\\Drivers", "/v",
                            "Graphics"], stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    if b"null" not in query.stdout:
        faults.append(f"Wine's graphics driver is not the null one: {query.stdout!r}")

    for fault in faults:
        print(f"wine-crash: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
