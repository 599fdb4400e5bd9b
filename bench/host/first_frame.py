#!/usr/bin/env python3
"""Start to first frame of the real program under X.

Starts the program several times with a fresh home each time and measures, from the
moment it is spawned, when its host trace records the first frame on screen. One
unmeasured start warms the disk cache first.

    bench/host/first_frame.py <program> [runs=10]

Without DISPLAY an Xvfb server of its own is started. The floors of bench/floor trace their
first frame the same way, so the same command times them.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FRAME_LIMIT_S = 60


def start_xvfb():
    for number in range(90, 140):
        if not os.path.exists(f"/tmp/.X{number}-lock"):
            server = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    return server, f":{number}"
                time.sleep(0.05)
            server.kill()
    sys.exit("no Xvfb display could be started")


def client_environment(root, display, trace):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY")}
    for name in ("home", "runtime", "config", "data", "cache", "state"):
        os.makedirs(os.path.join(root, name), mode=0o700)
    environment.update({
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "HOME": os.path.join(root, "home"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_DATA_HOME": os.path.join(root, "data"),
        "XDG_CACHE_HOME": os.path.join(root, "cache"),
        "XDG_STATE_HOME": os.path.join(root, "state"),
        "NORVANE_STORE_KEY_BACKEND": "file",
        # No session bus: without an address one is launched for the display, and outlives
        # the run.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(root, "no-session-bus"),
        "NORVANE_HOST_TRACE": trace,
        "QTWEBENGINE_DISABLE_SANDBOX": "1",
    })
    return environment


def has_first_frame(trace):
    try:
        with open(trace, encoding="utf-8") as lines:
            return any(line.strip() == "first-frame" for line in lines)
    except FileNotFoundError:
        return False


def end(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def measure_once(program, display):
    root = tempfile.mkdtemp(prefix="first-frame-")
    try:
        trace = os.path.join(root, "trace.txt")
        environment = client_environment(root, display, trace)
        started = time.monotonic()
        process = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            while not has_first_frame(trace):
                if process.poll() is not None:
                    sys.exit(f"the program ended with {process.returncode} before its first frame")
                if time.monotonic() - started > FRAME_LIMIT_S:
                    sys.exit("no first frame within a minute")
                time.sleep(0.002)
            return time.monotonic() - started
        finally:
            end(process)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    server, display = (None, os.environ["DISPLAY"]) if os.environ.get("DISPLAY") else start_xvfb()
    try:
        measure_once(program, display)
        times = [measure_once(program, display) for _ in range(runs)]
    finally:
        if server:
            server.kill()
    milliseconds = sorted(round(t * 1000) for t in times)
    print(f"start to first frame over {runs} starts: median {statistics.median(milliseconds)} ms, "
          f"min {milliseconds[0]} ms, max {milliseconds[-1]} ms")


if __name__ == "__main__":
    main()
