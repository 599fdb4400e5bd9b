#!/usr/bin/env python3
"""Memory and CPU of a running program and the processes it started (the web engine's).

    bench/host/tree_usage.py <pid> [seconds=300] [interval=10]

Every interval it prints the proportional set size (PSS) of the program, of its
descendants and of both together; at the end, the CPU time the whole tree used over the
window as a share of one core, and the PSS range.
"""
import os
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")


def children(pid):
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(name))
    return found


def tree(pid):
    members, pending = [], [pid]
    while pending:
        current = pending.pop()
        members.append(current)
        pending.extend(children(current))
    return members


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def tree_ticks(pid):
    return {member: cpu_ticks(member) for member in tree(pid)}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = int(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 300
    interval = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    if not os.path.exists(f"/proc/{root}"):
        sys.exit(f"no process {root}")

    started = time.monotonic()
    first_ticks = tree_ticks(root)
    totals = []
    while True:
        members = tree(root)
        own = pss_kb(root)
        others = sum(pss_kb(member) for member in members[1:])
        totals.append(own + others)
        print(f"{time.monotonic() - started:7.0f} s  program {own / 1024:6.1f} MB  "
              f"web engine {others / 1024:6.1f} MB ({len(members) - 1} processes)  "
              f"total {(own + others) / 1024:6.1f} MB", flush=True)
        if time.monotonic() - started >= seconds:
            break
        time.sleep(interval)
    last_ticks = tree_ticks(root)
    elapsed = time.monotonic() - started
    # Processes that ended in the window are left out; ones that started count from zero.
    used = sum(last_ticks[p] - first_ticks.get(p, 0) for p in last_ticks)
    print(f"CPU over {elapsed:.0f} s: {100 * used / TICKS / elapsed:.2f} % of one core")
    print(f"PSS total: min {min(totals) / 1024:.1f} MB, max {max(totals) / 1024:.1f} MB")


if __name__ == "__main__":
    main()
