#!/usr/bin/env python3
"""Start-up benchmark, side by side: a bare Qt Widgets window the build makes (the floor) and Melvaro.

Run under an X server without a window manager or tray (bench/run.sh starts one with xvfb-run), so that
Melvaro opens its main window at once. Each round starts, one after the other:
  bare       build/bin/bare_window
  melvaro    on a data folder of the first-run files, the caller-ID listener on the modem simulator
  large      the same on a database of 100,000 contacts and 300,000 logged calls
Every start is the second start of its data folder. Measured per start: the time from exec to the first map of
one of its top-level windows (seen by build/bin/mapwatch, which the X server tells of each map), then after
10 s idle the resident and proportional memory of the process and its children (/proc/<pid>/smaps_rollup)
and the CPU time it used over those 10 s; for Melvaro also the polls a second its caller-ID listener sends over
the second half of that time. Medians over the rounds; ratios against the bare window and, for the long
history, against the empty start.

Usage: startup.py <build dir> [rounds]
"""
import json
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

IDLE_SECONDS = 10.0
LARGE_CONTACTS = 100000
LARGE_CALLS = 300000
TICKS = os.sysconf("SC_CLK_TCK")


class MapWatch:
    """build/bin/mapwatch in the background: the first map of a top-level window per process."""

    def __init__(self, build):
        self.proc = subprocess.Popen([os.path.join(build, "bin", "mapwatch")], stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("mapwatch did not start (no X server?)")
        self.maps = {}
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            words = line.split()
            if len(words) == 4 and words[0] == "map":
                with self.changed:
                    self.maps.setdefault(int(words[1]), int(words[2]))
                    self.changed.notify_all()

    def first_map_ns(self, pid, timeout):
        with self.changed:
            self.changed.wait_for(lambda: pid in self.maps, timeout)
            return self.maps.get(pid)

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


class ModemSim:
    """tests/peers/modemsim.py on a pseudo-terminal, answering the listener's polls."""

    def __init__(self, source, folder):
        self.log = os.path.join(folder, "modem.log")
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(source, "tests", "peers", "modemsim.py"),
                                      "--log", self.log], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        words = self.proc.stdout.readline().split()
        if len(words) != 2 or words[0] != "READY":
            raise RuntimeError("the modem simulator did not start")
        self.port = words[1]

    def polls_between(self, start_ns, end_ns):
        n = 0
        with open(self.log, encoding="utf-8") as f:
            for line in f:
                e = json.loads(line)
                if e.get("kind") == "cmd" and e.get("text") == "AT" and start_ns <= e["mono_ns"] <= end_ns:
                    n += 1
        return n

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
            self.proc.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait(5)


def process_tree(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def memory_kib(pids):
    rss = pss = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


def cpu_seconds(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total / TICKS


def set_setting(conf, key, value):
    with open(conf, encoding="utf-8") as f:
        lines = f.read().splitlines()
    lines = [l for l in lines if not l.startswith(key + "=")]
    lines.insert(lines.index("[App_stngs]") + 1, f"{key}={value}")
    with open(conf, "w", encoding="utf-8") as f:
        f.write("\r\n".join(lines) + "\r\n")


class Subject:
    def __init__(self, name, argv, env, folder=None, source=None):
        self.name, self.argv, self.env, self.folder, self.source = name, argv, env, folder, source
        self.first_window, self.rss, self.pss, self.cpu, self.polls = [], [], [], [], []

    def run(self, watch, record=True):
        sim = None
        if self.folder:
            sim = ModemSim(self.source, self.folder)
            set_setting(os.path.join(self.folder, "local", "Melvaro", "app_stngs.conf"), "MODEMPORT", sim.port)
        try:
            started = time.monotonic_ns()
            proc = subprocess.Popen(self.argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                mapped = watch.first_map_ns(proc.pid, 60)
                if mapped is None:
                    raise RuntimeError(f"{self.name}: no window within 60 s")
                cpu_at_map = cpu_seconds(process_tree(proc.pid))
                time.sleep(IDLE_SECONDS)
                pids = process_tree(proc.pid)
                rss, pss = memory_kib(pids)
                cpu = cpu_seconds(pids) - cpu_at_map
                if record:
                    self.first_window.append((mapped - started) / 1e9)
                    self.rss.append(rss / 1024)
                    self.pss.append(pss / 1024)
                    self.cpu.append(cpu)
                    if sim:
                        # The second half: the listener's start dialogue (about 3.5 s) is over by then.
                        half = int(IDLE_SECONDS * 1e9 / 2)
                        self.polls.append(sim.polls_between(mapped + half, mapped + 2 * half) / (IDLE_SECONDS / 2))
            finally:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(15)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(5)
        finally:
            if sim:
                sim.close()


def melvaro_folder(root, name, build, database=None):
    folder = os.path.join(root, name)
    local = os.path.join(folder, "local", "Melvaro")
    os.makedirs(local)
    os.makedirs(os.path.join(folder, "runtime"), mode=0o700)
    initial = os.path.join(build, "share", "melvaro", "initial")
    for f in os.listdir(initial):
        shutil.copy(os.path.join(initial, f), local)
    if database:
        shutil.copy(database, os.path.join(local, "melvarodb.iad"))
    for f in os.listdir(local):
        os.chmod(os.path.join(local, f), 0o600)
    conf = os.path.join(local, "app_stngs.conf")
    set_setting(conf, "CHK_NEW_VER", "0")  # no update check across the network
    set_setting(conf, "CID_STARTUP", "1")
    return folder


def environment(build, folder):
    env = dict(os.environ)
    for key in ("FIREBIRD", "FIREBIRD_LOCK", "QT_QPA_PLATFORM"):
        env.pop(key, None)
    env.update({"QT_QPA_PLATFORM": "xcb", "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"),
                "MELVARO_PROGRAM_DIR": os.path.join(build, "share", "melvaro"),
                "MELVARO_LOCAL_APPDATA": os.path.join(folder, "local"),
                "MELVARO_COMMON_APPDATA": os.path.join(folder, "common")})
    return env


def large_database(build):
    """The long history, made once per build folder (it takes a while)."""
    path = os.path.join(build, "bench-data", f"history-{LARGE_CONTACTS}-{LARGE_CALLS}.iad")
    initial = os.path.join(build, "share", "melvaro", "initial", "melvarodb.iad")
    if not os.path.exists(path) or os.path.getmtime(path) < os.path.getmtime(initial):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        print(f"startup: making a database of {LARGE_CONTACTS} contacts and {LARGE_CALLS} calls...", flush=True)
        env = dict(os.environ, MELVARO_PROGRAM_DIR=os.path.join(build, "share", "melvaro"))
        with tempfile.TemporaryDirectory() as runtime:
            env["XDG_RUNTIME_DIR"] = runtime
            subprocess.run([os.path.join(build, "bin", "startup_data"), path + ".new", str(LARGE_CONTACTS),
                            str(LARGE_CALLS)], env=env, check=True)
        os.replace(path + ".new", path)
    return path


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.environ.get("DISPLAY"):
        print("startup: needs an X server (bench/run.sh runs it under xvfb-run)")
        return 1
    history = large_database(build)
    watch = MapWatch(build)
    with tempfile.TemporaryDirectory() as root:
        bare_folder = os.path.join(root, "bare")
        os.makedirs(os.path.join(bare_folder, "runtime"), mode=0o700)
        empty = melvaro_folder(root, "melvaro", build)
        large = melvaro_folder(root, "large", build, history)
        melvaro = [os.path.join(build, "bin", "melvaro")]
        subjects = [Subject("bare Qt window", [os.path.join(build, "bin", "bare_window")],
                            environment(build, bare_folder)),
                    Subject("Melvaro", melvaro, environment(build, empty), empty, source),
                    Subject("Melvaro, long history", melvaro, environment(build, large), large, source)]
        try:
            for s in subjects[1:]:
                s.run(watch, record=False)  # the first start of each data folder, not counted
            for r in range(rounds):
                for s in subjects:
                    s.run(watch)
                print(f"startup: round {r + 1} of {rounds} done", flush=True)
        finally:
            watch.close()

    bare, mel, big = subjects
    fw = {s.name: median(s.first_window) for s in subjects}
    print(f"\nstart-up, {rounds} alternating rounds, medians (exec to the first map of a top-level window; "
          f"memory and CPU over {IDLE_SECONDS:.0f} s idle after it):")
    print(f"{'':24} {'first window':>13} {'RSS MB':>8} {'PSS MB':>8} {'idle CPU':>12} {'polls/s':>8}")
    for s in subjects:
        cpu = median(s.cpu)
        polls = f"{median(s.polls):8.1f}" if s.polls else f"{'-':>8}"
        print(f"{s.name:24} {fw[s.name] * 1000:10.0f} ms {median(s.rss):8.1f} {median(s.pss):8.1f} "
              f"{cpu * 1000:6.0f} ms ({cpu / IDLE_SECONDS * 100:.1f}%) {polls}")
    print(f"first window: Melvaro {fw[mel.name] / fw[bare.name]:.1f}x the bare window (goal at most 3x); "
          f"long history {fw[big.name] / fw[mel.name]:.2f}x the empty start (goal at most 1.5x)")
    print(f"memory: Melvaro RSS {median(mel.rss):.0f} MB, {median(mel.rss) / median(bare.rss):.1f}x the bare window "
          f"(goal under 90 MB); PSS {median(mel.pss):.0f} MB, {median(mel.pss) / median(bare.pss):.1f}x (goal under 40 MB); "
          f"long history {median(big.pss) / median(mel.pss):.2f}x the empty start's PSS (goal at most 1.5x)")
    print(f"idle CPU with the listener polling: {median(mel.cpu) * 1000 / IDLE_SECONDS:.1f} ms a second against the "
          f"bare window's {median(bare.cpu) * 1000 / IDLE_SECONDS:.1f} ms (goal: nothing measurable)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
