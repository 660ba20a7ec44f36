#!/usr/bin/env python3
"""Launcher of the start-up benchmark (run under a display, e.g. xvfb-run).

Starts the empty window and the program in turn, ROUNDS times each, in a scratch working folder
and a scratch HOME (the program writes its token files and the engine its caches there). For each
start it takes the time from starting the process to its "shown" line (first window exposed), the
resident memory it reported then and one second later, and, for the program, the resident memory
of the whole process tree after the browser engine started. Prints medians and the ratios.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

def tree_rss_kb(pid):
    """Resident kB of pid and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        todo.extend(children.get(p, []))
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total

def run(exe, scratch):
    env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=scratch + "/config",
               XDG_CACHE_HOME=scratch + "/cache", XDG_DATA_HOME=scratch + "/data",
               QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    start = time.monotonic()
    p = subprocess.Popen([exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=scratch,
                         env=env, text=True)
    out = {}
    for line in p.stdout:
        word, value = line.split()[:2]
        if word == "shown":
            out["shown_ms"] = (time.monotonic() - start) * 1000
        out[word] = int(value)
        if word == "settled":
            out["settled_tree"] = tree_rss_kb(p.pid)
        if word == "browser":
            out["browser_tree"] = tree_rss_kb(p.pid)
    p.wait(timeout=60)
    return out

def main():
    empty, program, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 5
    results = {"empty": [], "program": []}
    for _ in range(rounds):
        for name, exe in (("empty", empty), ("program", program)):
            with tempfile.TemporaryDirectory(prefix="quillot2-bench-") as scratch:
                results[name].append(run(exe, scratch))
    med = lambda name, key: statistics.median(r[key] for r in results[name] if key in r)
    for name in results:
        print(f"{name}: shown {med(name, 'shown_ms'):.0f} ms, rss at shown "
              f"{med(name, 'shown')} kB, rss 1 s later {med(name, 'settled')} kB "
              f"({med(name, 'settled_tree')} kB with child processes)")
    print(f"program after the browser engine started: {med('program', 'browser')} kB in the "
          f"program, {med('program', 'browser_tree')} kB with the engine's processes")
    t = med("program", "shown_ms") / med("empty", "shown_ms")
    m = med("program", "settled") / med("empty", "settled")
    print(f"RATIO start-up time program/empty window: {t:.2f} (target <= 1.5)")
    print(f"RATIO resident memory before navigation program/empty window: {m:.2f} (target <= 1.5)")

if __name__ == "__main__":
    main()
