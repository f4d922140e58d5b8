#!/usr/bin/env python3
"""Start-up benchmark, side by side: a bare Qt Widgets window the build makes (the floor) and Melvaro.

Run under an X server without a window manager (bench/run.sh starts one with xvfb-run). Each round starts, one
after the other:
  bare       build/bin/bare_window
  melvaro    on a data folder of the first-run files, the caller-ID listener on the modem simulator; without a
             tray it opens its main window at once
  large      the same on a database of 100,000 contacts and 300,000 logged calls
  tray       melvaro again with a tray host (trayer) on the display: the start of every login, hidden in the tray
Every start is the second start of its data folder. Measured per start: the time from exec to the first map of
one of its top-level windows (for the tray start: to its icon taken into the tray), as build/bin/mapwatch sees
the X server announce them; then, 5 s later, the CPU time the process and its children use over 10 s idle, the
polls a second Melvaro's caller-ID listener sends meanwhile, and at its end their resident and proportional
memory (/proc/<pid>/smaps_rollup). Then, in the shown main window, the
first appointment editor opened from the menu (Data > Create > Task) and a second one, beside the About
dialog, each from the key press to the map of its window; and a second start of the program while it runs,
from exec to its end. Last, the bare window and Melvaro once more while every core is kept busy.
Medians over the rounds, as ratios to the anchor measured in the same run.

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

SETTLE_SECONDS = 5.0
IDLE_SECONDS = 10.0
LARGE_CONTACTS = 100000
LARGE_CALLS = 300000
TICKS = os.sysconf("SC_CLK_TCK")


class MapWatch:
    """build/bin/mapwatch in the background: the maps of top-level windows and the tray docks, per process."""

    def __init__(self, build):
        self.proc = subprocess.Popen([os.path.join(build, "bin", "mapwatch")], stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("mapwatch did not start (no X server?)")
        self.events = {}  # (kind, pid) -> [(ns, window), ...]
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            words = line.split()
            if len(words) == 4 and words[0] in ("map", "dock"):
                with self.changed:
                    self.events.setdefault((words[0], int(words[1])), []).append((int(words[2]), int(words[3])))
                    self.changed.notify_all()

    def next_event(self, kind, pid, after_ns, timeout, new_window=False):
        """The time of the first event of that kind for the process after after_ns (a window not seen before
        with new_window), or None."""
        def found():
            seen = set()
            for ns, window in self.events.get((kind, pid), []):
                if ns > after_ns and not (new_window and window in seen):
                    return ns
                seen.add(window)
            return None
        with self.changed:
            self.changed.wait_for(lambda: found() is not None, timeout)
            return found()

    def first_map_ns(self, pid, timeout):
        return self.next_event("map", pid, 0, timeout)

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


class TrayHost:
    """trayer on the display, so that the program starts hidden in the tray."""

    def __init__(self):
        self.proc = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                      "--width", "120", "--heighttype", "pixel", "--height", "24"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


class BusyCores:
    """One busy loop per core for as long as it is open: the machine under load."""

    def __init__(self):
        self.procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count())]
        time.sleep(1)

    def close(self):
        for p in self.procs:
            p.kill()
            p.wait(5)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "150", *names], check=True)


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
    def __init__(self, name, argv, env, folder=None, source=None, tray=False, ui=False):
        self.name, self.argv, self.env, self.folder, self.source = name, argv, env, folder, source
        self.tray, self.ui = tray, ui
        self.first_window, self.rss, self.pss, self.cpu, self.polls = [], [], [], [], []
        self.first_editor, self.next_editor, self.dialog, self.second_start = [], [], [], []

    def run(self, watch, record=True, idle=IDLE_SECONDS):
        sim = None
        if self.folder:
            sim = ModemSim(self.source, self.folder)
            set_setting(os.path.join(self.folder, "local", "Melvaro", "app_stngs.conf"), "MODEMPORT", sim.port)
        try:
            started = time.monotonic_ns()
            proc = subprocess.Popen(self.argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                shown = watch.next_event("dock" if self.tray else "map", proc.pid, 0, 60)
                if shown is None:
                    raise RuntimeError(f"{self.name}: no window within 60 s")
                # What the start left to its first seconds (the listener's opening dialogue with the modem, about
                # 3.5 s; the name-day run) is over before the idle time is measured.
                time.sleep(SETTLE_SECONDS if idle >= IDLE_SECONDS else 0)
                idle_from = time.monotonic_ns()
                cpu_before = cpu_seconds(process_tree(proc.pid))
                time.sleep(idle)
                pids = process_tree(proc.pid)
                rss, pss = memory_kib(pids)
                cpu = cpu_seconds(pids) - cpu_before
                if record:
                    self.first_window.append((shown - started) / 1e9)
                    self.rss.append(rss / 1024)
                    self.pss.append(pss / 1024)
                    self.cpu.append(cpu)
                    if sim:
                        self.polls.append(sim.polls_between(idle_from, idle_from + int(idle * 1e9)) / idle)
                if record and self.ui:
                    self.measure_windows(watch, proc.pid)
                    self.second_start.append(self.start_again())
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

    def open_from_menu(self, watch, pid, steps):
        """Opens the menu bar's first menu (Data), walks it with the keys and returns the time from the last key
        to the map of the window it opens; then closes that window again."""
        subprocess.run(["xdotool", "mousemove", "12", "8", "click", "1"], check=True)
        time.sleep(0.5)
        keys(*steps[:-1])
        pressed = time.monotonic_ns()
        keys(steps[-1])
        mapped = watch.next_event("map", pid, pressed, 30, new_window=True)
        if mapped is None:
            raise RuntimeError(f"{self.name}: {' '.join(steps)} opened no window")
        window = next(w for ns, w in watch.events[("map", pid)] if ns == mapped)
        time.sleep(1.5)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window), "key", "Escape"], check=True)
        time.sleep(1)
        return (mapped - pressed) / 1e9

    def measure_windows(self, watch, pid):
        # A menu reached with Right opens with its first entry chosen.
        task = ["Down", "Right", "Down", "Return"]  # Data > Create > Task
        about = ["Right", "Right", "Down", "Return"]  # Help > About...
        self.first_editor.append(self.open_from_menu(watch, pid, task))
        self.next_editor.append(self.open_from_menu(watch, pid, task))
        self.dialog.append(self.open_from_menu(watch, pid, about))

    def start_again(self):
        """A second start while this one runs: it asks the running program to show itself and ends."""
        started = time.monotonic_ns()
        subprocess.run(self.argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        return (time.monotonic_ns() - started) / 1e9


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
    set_setting(conf, "LANG", "en")  # the menus as the editor and dialog steps walk them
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


def ratio_line(figure, value, anchor_name, anchor, goal, met, unit="ms", scale=1000):
    if unit:
        shown = f"{value * scale:7.0f} {unit}  vs {anchor * scale:6.0f} {unit} {anchor_name}"
    else:
        shown = f"{value:7.1f}     vs {anchor:6.1f}    {anchor_name}"
    print(f"  {figure:44} {shown:44} {value / anchor:6.2f}x   goal {goal}: {'met' if met else 'MISSED'}")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.environ.get("DISPLAY"):
        print("startup: needs an X server (bench/run.sh runs it under xvfb-run)")
        return 1
    for tool in ("xdotool", "trayer"):
        if not shutil.which(tool):
            print(f"startup: needs {tool} (scripts/install-deps.sh installs it)")
            return 1
    history = large_database(build)
    watch = MapWatch(build)
    with tempfile.TemporaryDirectory() as root:
        bare_folder = os.path.join(root, "bare")
        os.makedirs(os.path.join(bare_folder, "runtime"), mode=0o700)
        empty = melvaro_folder(root, "melvaro", build)
        tray = melvaro_folder(root, "tray", build)
        large = melvaro_folder(root, "large", build, history)
        melvaro = [os.path.join(build, "bin", "melvaro")]
        bare = Subject("bare Qt window", [os.path.join(build, "bin", "bare_window")], environment(build, bare_folder))
        shown = Subject("Melvaro", melvaro, environment(build, empty), empty, source, ui=True)
        hidden = Subject("Melvaro in the tray", melvaro, environment(build, tray), tray, source, tray=True)
        big = Subject("Melvaro in the tray, long history", melvaro, environment(build, large), large, source, tray=True)
        loaded_bare = Subject("bare Qt window, busy cores", bare.argv, bare.env)
        loaded = Subject("Melvaro, busy cores", melvaro, shown.env, empty, source)
        try:
            shown.run(watch, record=False)  # the first start of each data folder, not counted
            host = TrayHost()
            try:
                for s in (hidden, big):
                    s.run(watch, record=False)
            finally:
                host.close()
            load = os.getloadavg()[0]
            for r in range(rounds):
                for s in (bare, shown):
                    s.run(watch)
                host = TrayHost()
                try:
                    for s in (hidden, big):
                        s.run(watch)
                finally:
                    host.close()
                print(f"startup: round {r + 1} of {rounds} done", flush=True)
            busy = BusyCores()
            try:
                for r in range(rounds):
                    for s in (loaded_bare, loaded):
                        s.run(watch, idle=1.0)
            finally:
                busy.close()
            print(f"startup: {rounds} rounds with every core busy done", flush=True)
        finally:
            watch.close()

    m = median
    print(f"\nstart-up, {rounds} alternating rounds, medians (load average {load:.1f} on {os.cpu_count()} cores when "
          f"the rounds began; memory and CPU over {IDLE_SECONDS:.0f} s idle, from {SETTLE_SECONDS:.0f} s after the "
          f"first window or tray icon):")
    print(f"{'':36} {'first window':>13} {'RSS MB':>8} {'PSS MB':>8} {'idle CPU':>14} {'polls/s':>8}")
    for s in (bare, shown, hidden, big, loaded_bare, loaded):
        polls = f"{m(s.polls):8.1f}" if s.polls else f"{'-':>8}"
        cpu = f"{m(s.cpu) * 1000:6.0f} ms ({m(s.cpu) / IDLE_SECONDS * 100:.2f}%)" if s.cpu and s not in (
            loaded_bare, loaded) else f"{'-':>14}"
        print(f"{s.name:36} {m(s.first_window) * 1000:10.0f} ms {m(s.rss):8.1f} {m(s.pss):8.1f} {cpu:>14} {polls}")
    print("(the tray starts' first window is their icon taken into the tray)")

    print("\nfigures beside their anchors:")
    fw, fw_load = m(shown.first_window), m(loaded.first_window)
    ratio_line("exec to first mapped window", fw, "bare", m(bare.first_window), "at most 3x",
               fw <= 3 * m(bare.first_window))
    ratio_line("  the same with every core busy", fw_load, "bare", m(loaded_bare.first_window), "at most 3x",
               fw_load <= 3 * m(loaded_bare.first_window))
    ratio_line("RSS after 10 s idle in the tray (MB)", m(hidden.rss), "bare", m(bare.rss), "at most 90 MB",
               m(hidden.rss) <= 90, unit=None)
    ratio_line("PSS after 10 s idle in the tray (MB)", m(hidden.pss), "bare", m(bare.pss), "at most 40 MB",
               m(hidden.pss) <= 40, unit=None)
    ratio_line("start, 100,000 contacts and 300,000 calls", m(big.first_window), "empty start",
               m(hidden.first_window), "at most 1.3x", m(big.first_window) <= 1.3 * m(hidden.first_window))
    ratio_line("  its RSS after 10 s idle (MB)", m(big.rss), "empty start", m(hidden.rss), "at most 1.2x",
               m(big.rss) <= 1.2 * m(hidden.rss), unit=None)
    ratio_line("first appointment editor after the start", m(shown.first_editor), "About dialog", m(shown.dialog),
               "at most 300 ms", m(shown.first_editor) <= 0.3)
    ratio_line("  a later appointment editor", m(shown.next_editor), "About dialog", m(shown.dialog), "-", True)
    ratio_line("second start while one runs (exec to end)", m(shown.second_start), "bare first window",
               m(bare.first_window), "no database, no window", True)
    cpu, bare_cpu = m(hidden.cpu) / IDLE_SECONDS, m(bare.cpu) / IDLE_SECONDS
    print(f"  {'idle CPU, listener on (share of a core)':44} {cpu * 100:6.2f} %   vs {bare_cpu * 100:5.2f} % bare"
          f"{'':17} goal under 0.5 %: {'met' if cpu < 0.005 else 'MISSED'}")
    print(f"  (after the main window was shown, with the first editor's browser ready: RSS {m(shown.rss):.0f} MB, "
          f"PSS {m(shown.pss):.0f} MB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
