#!/usr/bin/python3
"""A modem on a pseudo-terminal, for the caller-ID tests.

Opens a pseudo-terminal pair, sets the terminal raw, prints "READY <terminal path>" and then acts as a
modem on it: answers AT commands (echo on or off, "OK", "ERROR", silence, after a short delay) and plays
call sequences the way modems report caller data: "RING", then the caller-data lines.

Configuration, a JSON file given with --script (every key optional):
  {"echo": true, "delay_ms": 2,
   "replies": {"AT": "OK", "AT+VCID=1": "OK"},   result per command: "OK", "ERROR", "SILENT" or any text
   "default_reply": "OK",                         for commands not in "replies" (real modems: "ERROR")
   "calls": [[step, ...], ...],                   call sequences, see below
   "autoplay": {"after": "AT+VCID=1", "delay_ms": 300, "gap_ms": 300}}
                                                  plays every call in order, once that command came
A step is {"lines": ["DATE=1214", ...]} (sent as CR LF framed lines, in one write), {"raw": "text"}
(sent byte for byte, \\r and \\n included) or {"pause_ms": 500}.

Commands on standard input, one per line:
  play N            plays calls[N]
  play-json [...]   plays the given list of steps
  reply CMD RESULT  from now on answers CMD with RESULT
  echo on|off       switches the echo
  hangup            closes the modem side of the terminal (a modem pulled out) and ends
  quit              ends
End of input ends the simulator too.

--log FILE receives one JSON object per line: {"kind": "cmd", "text": "AT", "mono_ns": ...} for each
command received ("line": the terminal's settings then, such as
"115200 8N1 none") and {"kind": "sent", "call": N, "mono_ns": ...} when the last line of a call has been
written. mono_ns is CLOCK_MONOTONIC, the clock a test program's QElapsedTimer reads.
"""

import argparse
import errno
import fcntl
import heapq
import itertools
import json
import os
import select
import sys
import termios
import time
import tty

DEFAULT_REPLIES = {"AT": "OK", "ATZ": "OK", "ATE0": "OK", "ATE1": "OK",
                   "AT+VCID=1": "OK", "AT#CID=1": "OK", "AT+VCID?": "OK"}


class Modem:
    def __init__(self, config, log):
        self.echo = bool(config.get("echo", True))
        self.delay = float(config.get("delay_ms", 2)) / 1000.0
        self.replies = dict(DEFAULT_REPLIES)
        self.replies.update({k.upper(): v for k, v in config.get("replies", {}).items()})
        self.default_reply = config.get("default_reply", "ERROR")
        self.calls = config.get("calls", [])
        self.autoplay = config.get("autoplay")
        self.log = log
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        flags = fcntl.fcntl(self.master, fcntl.F_GETFL)
        fcntl.fcntl(self.master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.path = os.ttyname(self.slave)
        self.pending = bytearray()
        self.queue = []  # (when, order, action)
        self.order = itertools.count()
        self.running = True

    def record(self, **entry):
        if self.log:
            entry["mono_ns"] = time.monotonic_ns()
            self.log.write(json.dumps(entry) + "\n")
            self.log.flush()

    def write(self, data):
        # A terminal nobody reads fills up; a real modem's output is lost then too.
        try:
            os.write(self.master, data)
        except OSError as e:
            if e.errno not in (errno.EAGAIN, errno.EIO):
                raise

    def schedule(self, delay, action):
        heapq.heappush(self.queue, (time.monotonic() + delay, next(self.order), action))

    def line_settings(self):
        """The terminal's settings as the program left them, such as "115200 8N1 none"."""
        iflag, _, cflag, _, _, ospeed, _ = termios.tcgetattr(self.slave)
        speeds = {getattr(termios, n): n[1:] for n in dir(termios) if n.startswith("B") and n[1:].isdigit()}
        bits = {termios.CS5: "5", termios.CS6: "6", termios.CS7: "7", termios.CS8: "8"}[cflag & termios.CSIZE]
        parity = "N" if not cflag & termios.PARENB else ("O" if cflag & termios.PARODD else "E")
        stop = "2" if cflag & termios.CSTOPB else "1"
        flow = []
        if cflag & termios.CRTSCTS:
            flow.append("rtscts")
        if iflag & (termios.IXON | termios.IXOFF):
            flow.append("xonxoff")
        return "%s %s%s%s %s" % (speeds.get(ospeed, "?"), bits, parity, stop, "+".join(flow) or "none")

    def on_command(self, raw):
        text = raw.decode("latin-1").strip()
        self.record(kind="cmd", text=text, line=self.line_settings())
        key = text.upper()
        result = self.replies.get(key, self.default_reply if key.startswith("AT") else "ERROR")
        if result == "SILENT":
            return
        if self.echo:
            self.write(raw + b"\r")
        if key == "ATE0":
            self.echo = False
        elif key == "ATE1":
            self.echo = True
        self.schedule(self.delay, lambda: self.write(b"\r\n" + result.encode("latin-1") + b"\r\n"))
        if self.autoplay and key == self.autoplay.get("after", "").upper():
            start = float(self.autoplay.get("delay_ms", 300)) / 1000.0
            gap = float(self.autoplay.get("gap_ms", 300)) / 1000.0
            self.autoplay = None
            at = start
            for index, steps in enumerate(self.calls):
                at = self.play(steps, index, at) + gap

    def play(self, steps, index, start=0.0):
        """Schedules the steps of one call from start seconds on; returns when the call ends."""
        at = start
        for step in steps:
            if "pause_ms" in step:
                at += float(step["pause_ms"]) / 1000.0
            elif "raw" in step:
                data = step["raw"].encode("latin-1")
                self.schedule(at, lambda d=data: self.write(d))
            elif "lines" in step:
                data = b"\r\n" + b"\r\n".join(l.encode("latin-1") for l in step["lines"]) + b"\r\n"
                self.schedule(at, lambda d=data: self.write(d))
        self.schedule(at, lambda: self.record(kind="sent", call=index))
        return at

    def on_control(self, line):
        words = line.strip().split(" ", 1)
        if not words or not words[0]:
            return
        verb, rest = words[0], (words[1] if len(words) > 1 else "")
        if verb == "play":
            self.play(self.calls[int(rest)], int(rest))
        elif verb == "play-json":
            self.play(json.loads(rest), -1)
        elif verb == "reply":
            cmd, _, result = rest.partition(" ")
            self.replies[cmd.upper()] = result
        elif verb == "echo":
            self.echo = rest.strip() == "on"
        elif verb == "hangup":
            self.record(kind="hangup")
            os.close(self.master)
            os.close(self.slave)
            self.running = False
        elif verb == "quit":
            self.running = False

    def run(self):
        control = bytearray()
        stdin = sys.stdin.fileno()
        while self.running:
            timeout = None
            if self.queue:
                timeout = max(0.0, self.queue[0][0] - time.monotonic())
            readable, _, _ = select.select([self.master, stdin], [], [], timeout)
            if self.master in readable:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    data = b""
                for byte in data:
                    if byte == 0x0D:
                        if self.pending:
                            self.on_command(bytes(self.pending))
                        self.pending.clear()
                    elif byte != 0x0A:
                        self.pending.append(byte)
            if stdin in readable:
                data = os.read(stdin, 65536)
                if not data:
                    break
                control += data
                while b"\n" in control and self.running:
                    line, _, rest = control.partition(b"\n")
                    control = bytearray(rest)
                    self.on_control(line.decode("utf-8"))
            now = time.monotonic()
            while self.running and self.queue and self.queue[0][0] <= now:
                _, _, action = heapq.heappop(self.queue)
                action()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", help="JSON configuration file")
    parser.add_argument("--log", help="file for the record of commands and calls")
    parser.add_argument("--no-echo", action="store_true", help="start with the echo off (ATE0)")
    parser.add_argument("--delay", type=float, help="reply delay in milliseconds")
    parser.add_argument("--reply", action="append", default=[], metavar="CMD=RESULT",
                        help="answer CMD with RESULT (OK, ERROR, SILENT, text)")
    args = parser.parse_args()
    config = {}
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            config = json.load(f)
    if args.no_echo:
        config["echo"] = False
    if args.delay is not None:
        config["delay_ms"] = args.delay
    for item in args.reply:
        cmd, _, result = item.rpartition("=") if item.count("=") > 1 else item.partition("=")
        config.setdefault("replies", {})[cmd] = result
    log = open(args.log, "a", encoding="utf-8") if args.log else None
    modem = Modem(config, log)
    print("READY " + modem.path, flush=True)
    try:
        modem.run()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
