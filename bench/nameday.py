#!/usr/bin/env python3
"""Name-day sheet benchmark, side by side: the idle program with the sheet shown (SHOW_WIDGET=1, the start-up
name-day run shows it) beside the same idle program without it (SHOW_WIDGET=0).

Run under an X server without a window manager or tray (bench/run.sh starts one with xvfb-run). Each round
starts the two one after the other on data folders of the first-run files and a namedays.txt with names for
today; after the first map of a window and a settling time, the CPU time each uses over a minute idle
(/proc/<pid>/stat) and then its resident memory. The sheet's cost is the difference: its once-a-second clock
should add nothing measurable, and its memory less than 5 MB. Medians over the rounds.

Usage: nameday.py <build dir> [rounds]
"""
import datetime
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup import MapWatch, cpu_seconds, median, melvaro_folder, memory_kib, process_tree, set_setting  # noqa: E402
from startup import environment  # noqa: E402

SETTLE_SECONDS = 5.0
IDLE_SECONDS = 60.0


def sheet_folder(root, name, build, show):
    folder = melvaro_folder(root, name, build)
    conf = os.path.join(folder, "local", "Melvaro", "app_stngs.conf")
    set_setting(conf, "CID_STARTUP", "0")
    set_setting(conf, "SHOW_WIDGET", "1" if show else "0")
    common = os.path.join(folder, "common", "Melvaro")
    os.makedirs(common, exist_ok=True)
    today = datetime.date.today()
    with open(os.path.join(common, "namedays.txt"), "w", encoding="utf-8", newline="") as f:
        for name in ("Μόδεστος", "Μοδέστη", "Αγγελική"):
            f.write(f"{name}={today.day}/{today.month}/{today.year}\r\n")
    return folder


def measure(build, folder, watch):
    env = environment(build, folder)
    env.update({"LC_ALL": "el_GR.UTF-8", "LANG": "el_GR.UTF-8"})  # namedays.txt dates as d/M/yyyy
    proc = subprocess.Popen([os.path.join(build, "bin", "melvaro")], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        if watch.first_map_ns(proc.pid, 60) is None:
            raise RuntimeError("no window within 60 s")
        time.sleep(SETTLE_SECONDS)
        before = cpu_seconds(process_tree(proc.pid))
        time.sleep(IDLE_SECONDS)
        pids = process_tree(proc.pid)
        cpu = cpu_seconds(pids) - before
        rss, _ = memory_kib(pids)
        return cpu, rss / 1024
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    if not os.environ.get("DISPLAY"):
        print("nameday: needs an X server (bench/run.sh runs it under xvfb-run)")
        return 1
    watch = MapWatch(build)
    results = {True: ([], []), False: ([], [])}
    with tempfile.TemporaryDirectory() as root:
        folders = {show: sheet_folder(root, "sheet" if show else "plain", build, show) for show in (True, False)}
        try:
            for r in range(rounds):
                for show in (False, True):
                    cpu, rss = measure(build, folders[show], watch)
                    results[show][0].append(cpu)
                    results[show][1].append(rss)
                print(f"nameday: round {r + 1} of {rounds} done", flush=True)
        finally:
            watch.close()
    plain_cpu, sheet_cpu = median(results[False][0]), median(results[True][0])
    plain_rss, sheet_rss = median(results[False][1]), median(results[True][1])
    print(f"\nname-day sheet, {rounds} alternating rounds, medians over {IDLE_SECONDS:.0f} s idle:")
    print(f"{'':28} {'idle CPU':>10} {'RSS MB':>8}")
    print(f"{'without the sheet':28} {plain_cpu * 1000:7.0f} ms {plain_rss:8.1f}")
    print(f"{'with the sheet shown':28} {sheet_cpu * 1000:7.0f} ms {sheet_rss:8.1f}")
    extra = (sheet_cpu - plain_cpu) * 1000 / IDLE_SECONDS
    beside = (f"{sheet_cpu / plain_cpu:.2f}x the program without it" if plain_cpu > 0
              else "the program without it used none it could measure")
    print(f"idle CPU: the sheet adds {extra:.2f} ms a second, one clock tick a second ({beside}; goal: nothing "
          f"measurable beyond the clock's tick, {100 * extra / 1000:.2f}% of a core)")
    print(f"memory: the sheet adds {sheet_rss - plain_rss:.1f} MB resident, {sheet_rss / plain_rss:.3f}x the "
          f"program without it (goal under 5 MB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
