#!/usr/bin/env python3
"""Launcher of the start-up benchmark (run under a display and a session bus, as on a desktop:
e.g. xvfb-run dbus-run-session -- python3 bench/startup.py ...).

Without a session bus, the first text a window shows makes Qt's accessibility bridge start one
(dbus-launch), some 40 ms that a window without text (the empty one) never pays and a desktop
never has to. The bus is started once, before either program, as a desktop session's is, and so
is the accessibility bus on it (a desktop session runs one); one start of each program before
the measured rounds warms the file caches.

Starts the empty window, the same window with one line of text and the program in turn, ROUNDS
times each, in a scratch working folder and a scratch HOME (the program writes its token files and the engine its caches there). For each
start it takes the time from starting the process to its "shown" line (first window exposed), the
resident memory it reported then and one second later, and, for the program, the resident memory
of the whole process tree after the browser engine started. Prints medians and the ratios: the
program's start-up against the window with one line of text (any window that says something pays
Qt's text set-up, which the empty window never does), its memory against the empty window.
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

def run(exe, scratch, extra_env=None):
    env = dict(os.environ, **(extra_env or {}), HOME=scratch, XDG_CONFIG_HOME=scratch + "/config",
               XDG_CACHE_HOME=scratch + "/cache", XDG_DATA_HOME=scratch + "/data",
               QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")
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
    # "text": the empty window with one line of text, which makes Qt set up its font database
    # and a font engine: the least any window that says something pays, the start-up baseline.
    starts = (("empty", empty, None), ("text", empty, {"QUILLOT2_BENCH_TEXT": "1"}),
              ("program", program, None))
    results = {name: [] for name, _, _ in starts}
    if "DBUS_SESSION_BUS_ADDRESS" in os.environ:
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _, exe, extra in starts:
        with tempfile.TemporaryDirectory(prefix="quillot2-bench-") as scratch:
            run(exe, scratch, extra)
    for _ in range(rounds):
        for name, exe, extra in starts:
            with tempfile.TemporaryDirectory(prefix="quillot2-bench-") as scratch:
                results[name].append(run(exe, scratch, extra))
    med = lambda name, key: statistics.median(r[key] for r in results[name] if key in r)
    for name in results:
        print(f"{name}: shown {med(name, 'shown_ms'):.0f} ms, rss at shown "
              f"{med(name, 'shown')} kB, rss 1 s later {med(name, 'settled')} kB "
              f"({med(name, 'settled_tree')} kB with child processes)")
    print(f"program after the browser engine started: {med('program', 'browser')} kB in the "
          f"program, {med('program', 'browser_tree')} kB with the engine's processes")
    t = med("program", "shown_ms") / med("text", "shown_ms")
    m = med("program", "settled") / med("empty", "settled")
    print(f"RATIO start-up time program/window with one line of text: {t:.2f} (target <= 1.25)")
    print(f"RATIO resident memory before navigation program/empty window: {m:.2f} (target <= 1.5)")
    et = med("program", "shown_ms") / med("empty", "shown_ms")
    tm = med("program", "settled") / med("text", "settled")
    print(f"for reference, start-up program/empty window: {et:.2f}; "
          f"memory program/window with one line of text: {tm:.2f}")

if __name__ == "__main__":
    main()
