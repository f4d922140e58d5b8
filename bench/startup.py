#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the event loop, and resident memory once idle.

The program writes "0" into its start-up lock just before it enters the event loop, so the time until the
lock reads "0" is the time to the event loop. Each run uses fresh data folders (a first run, the slowest).
Usage: startup.py <build dir> [runs]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(build, idle_seconds=3.0):
    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ)
        env.update({
            "MELVARO_LOCAL_APPDATA": os.path.join(root, "local"),
            "MELVARO_COMMON_APPDATA": os.path.join(root, "common"),
            "MELVARO_PROGRAM_DIR": os.path.join(build, "share", "melvaro"),
            "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
            "QT_QPA_PLATFORM": env.get("QT_QPA_PLATFORM", "offscreen"),
        })
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        lock = os.path.join(env["MELVARO_LOCAL_APPDATA"], "Melvaro", "apprunning.chk")
        started = time.monotonic()
        proc = subprocess.Popen([os.path.join(build, "bin", "melvaro")], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            to_loop = None
            while time.monotonic() - started < 30:
                try:
                    with open(lock, "rb") as f:
                        if f.read() == b"0" and os.path.exists(os.path.join(env["MELVARO_LOCAL_APPDATA"], "Melvaro", "melvarodb.iad")):
                            to_loop = time.monotonic() - started
                            break
                except FileNotFoundError:
                    pass
                time.sleep(0.002)
            time.sleep(idle_seconds)
            rss_kb = 0
            with open(f"/proc/{proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss_kb = int(line.split()[1])
            return to_loop, rss_kb / 1024.0
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(10)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    times, rss = [], []
    for _ in range(runs):
        t, m = one_run(build)
        if t is None:
            print("startup: the program did not reach its event loop within 30 s")
            return 1
        times.append(t)
        rss.append(m)
    print(f"startup: to event loop median {statistics.median(times) * 1000:.0f} ms "
          f"(min {min(times) * 1000:.0f}, max {max(times) * 1000:.0f}) over {runs} first runs; target < 1000 ms")
    print(f"startup: resident memory idle median {statistics.median(rss):.1f} MB "
          f"(max {max(rss):.1f}); target < 120 MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
