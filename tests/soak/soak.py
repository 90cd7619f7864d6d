#!/usr/bin/env python3
"""Soak and fault run of the real duradez panel against duradez-sim.

The panel runs under the offscreen platform with its test hook
(DURADEZ_TEST_HOOK); a driver commands it through the hook all along while the
simulator is restarted on the same port phase by phase with that phase's
faults. Checked afterwards from the simulator's log, the panel's log and the
hook's answers:
  - no copy of the panel ends other than by our SIGTERM or its own restart on a
    settings change (the harness is the subreaper of the detached copies, so it
    sees how each one ended), and no sanitizer report;
  - the panel keeps passing: requests reach every simulator that ran long
    enough (a fault phase whose simulator has not been reached yet lasts until it
    is, or until the longest a passing panel may keep it waiting), and the gaps
    between requests stay bounded, measured across the simulators on one clock
    with the time without a simulator left out;
  - the hook answers every ping, from the first answer of the panel on, the first
    ping on every new connection included: one left unanswered for more than a
    second is a stall (a blocking wait or a deadlock) and fails the run, and a
    wedge that lasts adds one unanswered ping per wait. The short run, which
    every test run includes on a sanitizer build beside other work, allows the
    load slack on top of that second; --long holds the second itself. The answer
    times are reported (worst, p99, p99.9, count over 100 ms); only --long on a build
    without sanitizers holds the p99.9 against 100 ms, since a loaded machine or
    a sanitizer's overhead also slows a panel that is fine;
  - after each fault phase the lifecycle is back in psRun within the program's
    own timing (error wait, pass interval, one exchange in flight, one
    sequence) plus a slack for a loaded machine, measured on the simulator's
    clock;
  - every WriteRandom carries only (address, value) pairs that the driver
    commanded, or the presence request: each value written to an address is one
    of the commands given for it since its last write, taken in order, and none
    that the hook answered "dropped" (the attempts of one exchange, identical
    datagrams one after the other, count as one write);
  - resident memory one minute after the last restart and at the end
    (compared in --long, recorded otherwise).
Exit status 0 when every check holds.

--inject FAULT makes the panel break one of these promises on purpose, through
the fault commands of the hook in a test build, to see the check fail:
silent-phase (no requests while the simulator of one fault phase runs),
replay-dropped (commands answered "dropped" are given later after all),
wedge-after-restart (the event loop blocks for 13 s right after a settings
restart). Such a run must end with FAIL.
"""

import argparse
import ctypes
import json
import os
import random
import shutil
import signal
import socket
import struct
import sys
import tempfile
import threading
import time

ERROR_WAIT = 4.0           # the lifecycle's wait after a failure
EXCHANGE_WAIT = 3 * 0.5    # one exchange in flight when a phase ends: 3 attempts of 500 ms
PASS_INTERVAL = 1.0        # a shown panel runs a pass at least this often
PING_LIMIT = 0.100          # reported always; held at p99.9 by --long on a build without sanitizers
STALL_LIMIT = 1.0          # a ping unanswered this long is a stall; the short run adds LOAD_SLACK
LOAD_SLACK = 5.0           # added to every limit that a busy machine can stretch
# The longest a passing panel may leave a simulator that has just started without
# a request: it may be in the error wait, with a pass interval and an exchange
# still in flight to the simulator before.
REACH_LIMIT = ERROR_WAIT + PASS_INTERVAL + EXCHANGE_WAIT + LOAD_SLACK
ATTEMPTS_PER_EXCHANGE = 3  # a lost answer sends the same datagram again, twice at most
WEDGE_SECONDS = 13         # --inject wedge-after-restart: one ping goes unanswered, the gap stays under its limit
MD_ACK = 1
CMD_READ_RANDOM = 0x33
CMD_WRITE_RANDOM = 0x34

# The demo room's variables that the driver commands: role -> (address, width, values).
COMMANDED = {
    "Light0OnOffVar": (0x0100, 1, [0, 1]),
    "Light1OnOffVar": (0x0101, 1, [0, 1]),
    "Light2OnOffVar": (0x0102, 1, [0, 1]),
    "Light3OnOffVar": (0x0103, 1, [0, 1]),
    "Light0DimmerVar": (0x0110, 2, range(0, 101)),
    "Light1DimmerVar": (0x0112, 2, range(0, 101)),
    "Light2DimmerVar": (0x0114, 2, range(0, 101)),
    "Light3DimmerVar": (0x0116, 2, range(0, 101)),
    "Blinds0SetpointVar": (0x0120, 2, range(0, 101)),
    "Blinds1SetpointVar": (0x0122, 2, range(0, 101)),
    "Blinds2SetpointVar": (0x0124, 2, range(0, 101)),
    "Blinds3SetpointVar": (0x0126, 2, range(0, 101)),
    "ThermostatSetpointVar": (0x0148, 2, range(160, 261)),
    "ThermostatActiveVar": (0x014A, 1, [0, 1]),
    "FanMaxRequestVar": (0x0164, 1, [1]),
    "DoorOpenRequestVar": (0x0165, 1, [1]),
}
PRESENCE_REQUEST = (0x015C, 1)  # the panel's own write when it sees the user


def log(msg):
    print(f"[soak {time.strftime('%H:%M:%S')}] {msg}", flush=True)


class Reaper:
    """Collects the end of every child and adopted orphan (we are a subreaper)."""

    def __init__(self):
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_CHILD_SUBREAPER = 36
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.ended = {}

    def reap(self):
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            self.ended[pid] = status

    def alive(self, pid):
        self.reap()
        return pid not in self.ended and os.path.exists(f"/proc/{pid}")

    def wait(self, pid, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.alive(pid):
                return self.ended.get(pid)
            time.sleep(0.05)
        return None


def sanitized(path):
    """Whether the executable was built with AddressSanitizer."""
    try:
        with open(path, "rb") as f:
            return b"__asan_init" in f.read()
    except OSError:
        return False


def describe_status(status):
    if status is None:
        return "unknown"
    if os.WIFSIGNALED(status):
        return f"killed by signal {os.WTERMSIG(status)}"
    return f"exit {os.WEXITSTATUS(status)}"


class Hook:
    """One connection to the panel's test hook; reconnects after a restart."""

    def __init__(self, path):
        self.path = path
        self.sock = None
        self.buf = b""

    def close(self):
        if self.sock:
            self.sock.close()
        self.sock = None
        self.buf = b""

    def ask(self, line, timeout=5.0):
        """The answer, or None when no panel answers."""
        try:
            if not self.sock:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.settimeout(1.0)
                s.connect(self.path)
                self.sock = s
            self.sock.settimeout(timeout)
            self.sock.sendall(line.encode() + b"\n")
            while b"\n" not in self.buf:
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise ConnectionError("closed")
                self.buf += chunk
            answer, self.buf = self.buf.split(b"\n", 1)
            return answer.decode()
        except (OSError, ConnectionError):
            self.close()
            return None


class Pinger(threading.Thread):
    """Pings the hook every 50 ms on its own connection and keeps every answer time.
    An answer later than stall_limit is a stall; none within it and the load slack
    is a missing answer. It is started once the panel answers the hook, so every
    ping counts, also the first one on a new connection (a local connect takes
    no time worth naming): a wedge that outlasts one wait is met again by the
    next ping on a new connection, and a wedge right after a restart by the first.
    Only while paused (a restart under way) and once stopped nothing counts."""

    def __init__(self, path, stall_limit):
        super().__init__(daemon=True)
        self.hook = Hook(path)
        self.stall_limit = stall_limit
        self.stop = threading.Event()
        self.times = []
        self.late = 0  # answers over PING_LIMIT
        self.missing = 0
        self.stalls = 0
        self.paused = threading.Event()
        self.epoch = 0  # changes with every pause and resume

    def pause(self):
        self.epoch += 1
        self.paused.set()

    def resume(self):
        self.epoch += 1
        self.paused.clear()

    @property
    def count(self):
        return len(self.times)

    @property
    def worst(self):
        return max(self.times, default=0.0)

    def percentile(self, q):
        """The answer time that q of all answers stay at or under (nearest rank)."""
        if not self.times:
            return 0.0
        ordered = sorted(self.times)
        return ordered[min(len(ordered) - 1, max(0, int(q * len(ordered) + 0.999999) - 1))]

    def run(self):
        while not self.stop.is_set():
            if self.paused.is_set():
                self.hook.close()
                time.sleep(0.05)
                continue
            epoch = self.epoch
            t0 = time.monotonic()
            answer = self.hook.ask("ping", timeout=self.stall_limit + LOAD_SLACK)
            dt = time.monotonic() - t0
            if self.stop.is_set() or self.paused.is_set() or epoch != self.epoch:
                continue  # the copy was being ended on purpose
            if answer == "pong":
                self.times.append(dt)
                if dt > PING_LIMIT:
                    self.late += 1
                if dt > self.stall_limit:
                    self.stalls += 1
                    log(f"stall: a ping took {dt * 1000:.0f} ms")
                elif dt > PING_LIMIT and self.late <= 20:
                    log(f"late ping: {dt * 1000:.0f} ms")
            else:
                self.missing += 1
                log(f"stall: a ping got no answer in {dt:.1f} s")
            time.sleep(0.05)


class Run:
    def __init__(self, args):
        self.args = args
        self.dir = tempfile.mkdtemp(prefix="duradez-soak-")
        os.chmod(self.dir, 0o700)
        self.reaper = Reaper()
        self.reg = os.path.join(self.dir, "settings.reg")
        self.simlog = os.path.join(self.dir, "sim.jsonl")
        self.panellog = os.path.join(self.dir, "panel.log")
        self.hookpath = os.path.join(self.dir, "hook")
        self.failures = []
        self.sim = None
        # Every simulator that ran: {"phase", "start", "stop" (monotonic, the
        # simulator's log clock starts near "start"), "first" (its first log line)}.
        self.sim_runs = []
        self.phase = "start"
        self.port = 0
        self.panel_pid = None
        self.expected_ends = set()
        # address -> every command for it in order: [monotonic time, value, answer]
        # with the answer "ok", "dropped", "sent" (not back yet) or None (none came).
        self.commanded = {}
        self.commands_ok = 0
        self.commands_dropped = 0
        self.recoveries = []  # (phase, seconds, limit)
        self.rss = {}
        self.quiet = []  # ranges of log lines around which a long gap is expected
        self.rng = random.Random(args.seed)
        self.hook = Hook(self.hookpath)
        # A stall in the short run is a ping slower than the load slack allows too.
        self.stall_limit = STALL_LIMIT if args.long else STALL_LIMIT + LOAD_SLACK
        self.pinger = Pinger(self.hookpath, self.stall_limit)
        # Whether the answer times are held against PING_LIMIT: in the long run of
        # a build without sanitizers, whose figures say something about the panel.
        self.hold_latency = args.long and not sanitized(args.panel)

    def fail(self, msg):
        log("FAIL: " + msg)
        self.failures.append(msg)

    # ---- simulator ----
    def start_sim(self, extra):
        out = os.path.join(self.dir, f"sim-{len(self.sim_runs)}.out")
        cmd = [self.args.sim, "--port", str(self.port), "--log", self.simlog,
               "--transfer-date", "1000000"] + extra
        if self.port == 0:
            cmd += ["--write-settings", self.reg]
        lines_before = len(self.read_simlog())
        with open(out, "w") as f:
            proc = __import__("subprocess").Popen(cmd, stdout=f, stderr=__import__("subprocess").STDOUT,
                                                  start_new_session=True)
        end = time.monotonic() + 30
        while time.monotonic() < end:
            text = open(out).read()
            if "listening" in text:
                addr = text.split("listening", 1)[1].split()[0]
                self.port = int(addr.rsplit(":", 1)[1])
                self.sim = proc.pid
                self.sim_runs.append({"phase": self.phase, "start": time.monotonic(), "stop": None,
                                      "first": lines_before})
                self.sim_lines = lines_before
                return
            time.sleep(0.02)
        self.fail(f"simulator did not start: {cmd}: {open(out).read()}")
        raise SystemExit(2)

    def stop_sim(self, sig=signal.SIGTERM):
        if self.sim is None:
            return
        self.sim_runs[-1]["stop"] = time.monotonic()
        os.kill(self.sim, sig)
        status = self.reaper.wait(self.sim, 10)
        if sig == signal.SIGTERM and (status is None or not os.WIFEXITED(status)):
            self.fail(f"simulator did not end cleanly: {describe_status(status)}")
        self.sim = None

    # ---- panel ----
    def panel_env(self):
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "DURADEZ_REGISTRY": self.reg,
            "DURADEZ_TEST_HOOK": self.hookpath,
            "XDG_RUNTIME_DIR": self.dir,
            "QT_LOGGING_RULES": "duradez.*.info=true",
        })
        for var, name in (("ASAN_OPTIONS", "asan"), ("UBSAN_OPTIONS", "ubsan")):
            base = env.get(var, "")
            env[var] = (base + ":" if base else "") + f"log_path={os.path.join(self.dir, name)}"
        return env

    def start_panel(self):
        import subprocess
        with open(self.panellog, "ab") as f:
            proc = subprocess.Popen([self.args.panel], stdout=f, stderr=subprocess.STDOUT, env=self.panel_env())
        self.panel_pid = proc.pid
        self.panel_start = time.monotonic()

    def follow_panel(self, timeout=60):
        """The pid of the copy that answers the hook (a settings change starts a new one)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            answer = self.hook.ask("pid", timeout=2)
            if answer and answer.isdigit():
                return int(answer)
            time.sleep(0.1)
        return None

    def check_panel_alive(self):
        if self.panel_pid and not self.reaper.alive(self.panel_pid) and self.panel_pid not in self.expected_ends:
            self.fail(f"panel {self.panel_pid} ended: {describe_status(self.reaper.ended.get(self.panel_pid))}")
            self.panel_pid = None
            raise SystemExit(1)

    def rss_kib(self):
        try:
            for line in open(f"/proc/{self.panel_pid}/status"):
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return None

    # ---- driver ----
    def drive_once(self):
        role = self.rng.choice(list(COMMANDED))
        address, _, values = COMMANDED[role]
        value = self.rng.choice(list(values))
        # Noted before it is sent: the write may go out before the answer is back.
        command = [time.monotonic(), value, "sent"]
        self.commanded.setdefault(address, []).append(command)
        answer = self.hook.ask(f"set {role} {value}")
        command[2] = answer
        if answer == "ok":
            self.commands_ok += 1
        elif answer == "dropped":
            self.commands_dropped += 1
        elif answer is not None:
            self.fail(f"hook answered {answer!r} to set {role} {value}")

    def drive(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.check_panel_alive()
            self.drive_once()
            if self.rss_due and time.monotonic() >= self.rss_due:
                self.rss["first minute"] = self.rss_kib()
                self.rss_due = None
                log(f"VmRSS one minute after the last start: {self.rss['first minute']} KiB")
            time.sleep(self.rng.uniform(0.1, 0.4))

    def wait_for_run(self, timeout):
        t0 = time.monotonic()
        while time.monotonic() - t0 < timeout:
            self.check_panel_alive()
            if self.hook.ask("state", timeout=2) == "psRun":
                return time.monotonic() - t0
            time.sleep(0.05)
        return None

    # ---- phases ----
    def first_poll_since(self, start_line, timeout):
        """Seconds from the start of the simulator that wrote from start_line on to its first
        answered poll (the panel is in psRun and its values are fresh), or None."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.check_panel_alive()
            for e in self.read_simlog()[start_line:]:
                if e.get("command") == CMD_READ_RANDOM and e.get("answered") and e.get("direction") == MD_ACK:
                    return e["time"]
            self.drive_once()
            time.sleep(0.1)
        return None

    def restarted(self, name, t0, limit):
        """A restarted copy is back in psRun. Its time includes starting a new
        process, which a loaded machine or a sanitizer can stretch at will, so
        only a copy that never gets there fails; the time is reported."""
        took = self.wait_for_run(limit + 60)
        self.recoveries.append((f"{name} (restart)", took and time.monotonic() - t0, limit))
        if took is None:
            self.fail(f"{name}: the new copy is not back in psRun after {limit + 60:.0f} s")

    def recover(self, name, limit):
        # Only psRun polls; the same pass may leave it at once, for example when the
        # program check finds the transfer date of the simulator's start again.
        took = self.first_poll_since(self.sim_lines, limit + 30)
        self.recoveries.append((name, took, limit))
        if took is None or took > limit:
            self.fail(f"{name}: back in psRun after {took} s, limit {limit:.1f} s")
        else:
            log(f"{name}: back in psRun after {took:.2f} s (limit {limit:.1f} s)")

    def network_phase(self, name, options, seconds, during=None):
        log(f"phase {name}: {' '.join(options or []) or '(none)'} for {seconds} s")
        self.stop_sim()
        self.phase = name
        silent = self.args.inject == "silent-phase" and name == "negative answers" and not self.injected
        if silent:
            self.inject("fault silent")
        if options is not None:
            self.start_sim(options)
        if during:
            during(seconds)
        else:
            self.drive(seconds)
        if self.sim is not None:
            self.until_reached()
        self.stop_sim()
        if silent:
            self.inject("fault none")
        self.phase = f"{name} (recovery)"
        self.start_sim([])
        self.recover(name, self.recovery_limit)

    def until_reached(self):
        """Keeps a simulator that no request has reached yet until one does or
        REACH_LIMIT has passed since its start (check_logs judges)."""
        end = self.sim_runs[-1]["start"] + REACH_LIMIT
        while time.monotonic() < end and len(self.read_simlog()) <= self.sim_lines:
            self.drive(0.2)

    def inject(self, line):
        answer = self.hook.ask(line)
        log(f"injected fault: {line} -> {answer}")
        if answer != "ok":
            self.fail(f"the panel takes no {line!r} ({answer}): --inject needs a test build")
            raise SystemExit(1)
        self.injected = True

    def replaced_program(self, seconds):
        end = time.monotonic() + seconds
        next_replace = time.monotonic() + 1
        while time.monotonic() < end:
            if time.monotonic() >= next_replace:
                os.kill(self.sim, signal.SIGUSR1)
                next_replace += 20
            self.drive(0.5)

    def settings_phase(self, name, text):
        log(f"phase {name}")
        old = self.panel_pid
        self.phase = name
        self.pinger.pause()
        self.expected_ends.add(old)
        t0 = time.monotonic()
        with open(self.reg + ".new", "w") as f:
            f.write(text)
        os.replace(self.reg + ".new", self.reg)
        status = self.reaper.wait(old, 60)
        if status is None or describe_status(status) != "exit 0":
            self.fail(f"{name}: copy {old} did not end for its restart: {describe_status(status)}")
        self.hook.close()
        new = self.follow_panel()
        if new not in (None, old):
            if self.args.inject == "wedge-after-restart" and not self.injected:
                self.inject(f"fault wedge {WEDGE_SECONDS}")
            if self.args.inject == "replay-dropped":
                self.inject("fault replay-dropped")  # each copy is told on its own
        self.pinger.resume()
        if new is None or new == old:
            self.fail(f"{name}: no new copy answers the hook")
            raise SystemExit(1)
        self.panel_pid = new
        self.rss_due = time.monotonic() + 60
        log(f"{name}: copy {old} -> {new} after {time.monotonic() - t0:.2f} s")
        return t0

    def run(self):
        a = self.args
        self.rss_due = None
        self.injected = False
        self.start_sim([])
        good_settings = open(self.reg).read()
        self.start_panel()
        if self.follow_panel(120) is None:
            self.fail("the panel's test hook never answered")
            raise SystemExit(1)
        # From here on the event loop runs and every ping counts.
        self.pinger.start()
        if self.args.inject == "replay-dropped":
            self.inject("fault replay-dropped")
        t = self.wait_for_run(120)
        if t is None:
            self.fail("the panel never reached psRun")
            raise SystemExit(1)
        self.startup = time.monotonic() - self.panel_start
        self.sequence = self.measure_sequence()
        # After a fault: the error wait, a pass that may be due only a pass interval
        # later, an exchange still in flight when the fault ended, and one sequence.
        # The sequence was measured once, and a busy machine can make any later one
        # slower, hence the slack.
        self.recovery_limit = ERROR_WAIT + PASS_INTERVAL + EXCHANGE_WAIT + self.sequence + LOAD_SLACK
        log(f"psRun after {self.startup:.2f} s from process start; one sequence takes "
            f"{self.sequence:.2f} s; recovery limit {self.recovery_limit:.2f} s")
        self.drive(a.unit)

        # Settings first, so that the memory of the last copy is followed for the rest.
        restart_limit = self.startup + self.recovery_limit  # reported, see restarted()
        t0 = self.settings_phase("settings rewritten", good_settings.replace('"UserName"="Demo"',
                                                                            '"UserName"="Soak"'))
        self.restarted("settings rewritten", t0, restart_limit)
        self.drive(a.unit)
        broken = good_settings.replace('"RuredNad"=dword:000003e8', '"RuredNad"="one thousand"')
        broken += "this line is no setting\n[unterminated\n\"Light0OnOffVar\"=dword:zz\n"
        quiet_from = len(self.read_simlog())
        self.settings_phase("settings broken", broken)
        self.drive(a.unit)
        state = self.hook.ask("state")
        if state == "psRun":
            self.fail("settings broken: the panel runs with a wrong type of RuredNad")
        log(f"settings broken: state {state}")
        t0 = self.settings_phase("settings mended", good_settings)
        self.restarted("settings mended", t0, restart_limit)
        # No requests while the settings are broken: the lifecycle stops at reading them.
        self.quiet.append((quiet_from, len(self.read_simlog())))

        end = time.monotonic() + a.duration
        cycle = 0
        while True:
            cycle += 1
            u = a.unit
            phases = [
                ("loss 30 %", ["--drop-rate", "0.3", "--seed", str(cycle)], 2 * u, None),
                ("delay 450 ms", ["--delay", "450"], 2 * u, None),
                ("split and garbage", ["--split", "--garbage", "7"], 2 * u, None),
                ("negative answers", ["--fail-command", "0x33:md_BADPARA"], u, None),
                ("negative write answers", ["--fail-command", "0x34:md_NOTREADY"], u, None),
                ("program stopped", ["--stopped"], u, None),
                ("program replaced every 20 s", [], 21 if not a.long else 60, self.replaced_program),
                ("simulator killed", None, u, self.drive),
            ]
            for name, options, seconds, during in phases:
                if name == "simulator killed":
                    self.stop_sim(signal.SIGKILL)
                    self.network_phase(name, None, seconds, during)
                else:
                    self.network_phase(name, options, seconds, during)
            if time.monotonic() >= end:
                break
        self.phase = "end"
        self.drive(a.unit)
        self.rss["end"] = self.rss_kib()

    def measure_sequence(self):
        """From the first request of the first start to the first answered ReadRandom."""
        entries = self.read_simlog()
        first = entries[0]["time"] if entries else 0
        for e in entries:
            if e.get("command") == CMD_READ_RANDOM and e.get("answered") and e.get("direction") == MD_ACK:
                return e["time"] - first
        return 3.0

    def read_simlog(self):
        """Every entry so far. Read on from where the last call stopped: parsing the
        whole log each time would hold the interpreter long enough to show up in the
        pinger's answer times."""
        if not hasattr(self, "_entries"):
            self._entries, self._offset = [], 0
        try:
            with open(self.simlog, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except OSError:
            return self._entries
        end = data.rfind(b"\n") + 1  # a line still being written waits for the next call
        for line in data[:end].splitlines():
            try:
                self._entries.append(json.loads(line))
            except json.JSONDecodeError:
                pass
        self._offset += end
        return self._entries

    def shutdown(self):
        self.pinger.stop.set()
        if self.panel_pid and self.reaper.alive(self.panel_pid):
            self.expected_ends.add(self.panel_pid)
            os.kill(self.panel_pid, signal.SIGTERM)
            status = self.reaper.wait(self.panel_pid, 30)
            if describe_status(status) != "exit 0":
                self.fail(f"panel did not end cleanly on SIGTERM: {describe_status(status)}")
        self.stop_sim()
        # Any other copy that ended on its own crashed or exited unasked.
        if self.pinger.is_alive():
            self.pinger.join(5)

    # ---- checks from the logs ----
    def entry_runs(self, entries):
        """For each log entry, the simulator run that wrote it."""
        runs, k = [], 0
        for i in range(len(entries)):
            while k + 1 < len(self.sim_runs) and self.sim_runs[k + 1]["first"] <= i:
                k += 1
            runs.append(self.sim_runs[k])
        return runs

    def check_logs(self):
        entries = self.read_simlog()
        runs = self.entry_runs(entries)
        # On the harness's clock. A simulator's log clock starts a little before
        # we see it listen, so this is never earlier than the request itself: a
        # command noted before this moment was given before the request.
        times = [run["start"] + e["time"] for e, run in zip(entries, runs)]

        # Writes only what was commanded: each value written to an address is a
        # command given for it since its last write, in order; one answered
        # "dropped" was never taken.
        writes = 0
        self.write_values = 0
        used = {}  # address -> index of the first command its next write may carry
        same = 0   # how many datagrams before this one were the same
        for i, e in enumerate(entries):
            if i > 0 and e.get("data") == entries[i - 1].get("data") and \
                    e.get("command") == entries[i - 1].get("command") and same + 1 < ATTEMPTS_PER_EXCHANGE:
                same += 1
            else:
                same = 0
            if e.get("command") != CMD_WRITE_RANDOM:
                continue
            writes += 1
            if same:
                continue  # another attempt of the same exchange
            data = bytes.fromhex(e.get("data", ""))
            if len(data) < 6:
                self.fail(f"short WriteRandom {e}")
                continue
            c1, c2, c4 = struct.unpack_from("<HHH", data, 0)
            n = c1 + c2 + c4
            addresses = struct.unpack_from(f"<{n}H", data, 6)
            pos = 6 + 2 * n
            widths = [1] * c1 + [2] * c2 + [4] * c4
            for address, width in zip(addresses, widths):
                raw = int.from_bytes(data[pos:pos + width], "little", signed=True)
                pos += width
                self.write_values += 1
                if (address, width) == PRESENCE_REQUEST and raw == 1:
                    continue
                commands = self.commanded.get(address, [])
                first = used.get(address, 0)
                given = [j for j in range(first, len(commands)) if commands[j][0] <= times[i]]
                taken = [j for j in given if commands[j][1] == raw and commands[j][2] != "dropped"]
                if taken:
                    used[address] = taken[0] + 1
                    continue
                since = ", ".join(f"{commands[j][1]} ({commands[j][2]})" for j in given) or "none"
                self.fail(f"WriteRandom at {e['time']:.2f} s of the simulator of phase {runs[i]['phase']!r} "
                          f"writes {raw} to 0x{address:04X}, which no command since its last write asked for "
                          f"(commands since then: {since})")
        self.writes = writes

        # Requests reach every simulator that ran long enough for a passing panel
        # to reach it.
        for k, run in enumerate(self.sim_runs):
            end = self.sim_runs[k + 1]["first"] if k + 1 < len(self.sim_runs) else len(entries)
            ran = (run["stop"] or time.monotonic()) - run["start"]
            if end <= run["first"] and ran >= REACH_LIMIT:
                self.fail(f"no request reached the simulator of phase {run['phase']!r} "
                          f"in the {ran:.1f} s it ran (a passing panel reaches one within {REACH_LIMIT:.1f} s)")

        # Passing: the requests follow each other closely, also from one simulator
        # to the next; only the time a simulator listened counts.
        def listened(t0, t1):
            return sum(max(0.0, min(t1, run["stop"] or t1) - max(t0, run["start"])) for run in self.sim_runs)

        self.worst_gap = 0.0
        gap_at = None
        for i in range(1, len(entries)):
            if any(a <= i <= b for a, b in self.quiet):
                continue
            gap = listened(times[i - 1], times[i]) if runs[i] is not runs[i - 1] else times[i] - times[i - 1]
            if gap > self.worst_gap:
                self.worst_gap, gap_at = gap, i
        gap_limit = ERROR_WAIT + PASS_INTERVAL + 4 * EXCHANGE_WAIT + LOAD_SLACK
        if self.worst_gap > gap_limit:
            self.fail(f"the panel stopped passing for {self.worst_gap:.1f} s before the request at "
                      f"{entries[gap_at]['time']:.2f} s of the simulator of phase {runs[gap_at]['phase']!r} "
                      f"(limit {gap_limit:.1f} s)")
        self.requests = len(entries)
        self.answered_polls = sum(1 for e in entries if e.get("command") == CMD_READ_RANDOM and e.get("answered"))

        text = open(self.panellog, errors="replace").read()
        # What the panel itself said about the faults, for the summary.
        self.reasons = {}
        for line in text.splitlines():
            if line.startswith("duradez.lifecycle: "):
                reason = line.split(": ", 1)[1]
                self.reasons[reason] = self.reasons.get(reason, 0) + 1
        if "Invalid data type for 'RuredNad'" not in text:
            self.fail("the panel's log does not report the wrong type of RuredNad")
        for marker in ("AddressSanitizer", "runtime error:", "LeakSanitizer", "Segmentation"):
            if marker in text:
                self.fail(f"panel log reports {marker}")
        for name in os.listdir(self.dir):
            if name.startswith(("asan", "ubsan")):
                self.fail(f"sanitizer report {os.path.join(self.dir, name)}")

        if self.pinger.stalls or self.pinger.missing:
            self.fail(f"the window stalled: {self.pinger.stalls} pings answered after more than "
                      f"{self.stall_limit:.0f} s, {self.pinger.missing} unanswered")
        if self.hold_latency:
            p999 = self.pinger.percentile(0.999)
            if p999 > PING_LIMIT:
                self.fail(f"p99.9 of the ping answers is {p999 * 1000:.1f} ms, over {PING_LIMIT * 1000:.0f} ms")
        if self.args.long and self.rss.get("first minute") and self.rss.get("end"):
            growth = (self.rss["end"] - self.rss["first minute"]) / self.rss["first minute"]
            if growth > self.args.rss_tolerance:
                self.fail(f"memory grew by {growth * 100:.1f} % (limit {self.args.rss_tolerance * 100:.0f} %)")

    def summary(self):
        rows = [
            ("run folder (removed after a pass without --keep)", self.dir),
            ("panel start to psRun", f"{self.startup:.2f} s"),
            ("one sequence (first request to first poll)", f"{self.sequence:.2f} s"),
            ("requests seen by the simulators", str(self.requests)),
            ("answered polls", str(self.answered_polls)),
            ("driver commands taken / dropped", f"{self.commands_ok} / {self.commands_dropped}"),
            ("WriteRandom requests / values checked", f"{self.writes} / {self.write_values}"),
            ("pings", f"{self.pinger.count}, worst {self.pinger.worst * 1000:.1f} ms, "
                      f"p99 {self.pinger.percentile(0.99) * 1000:.1f} ms, "
                      f"p99.9 {self.pinger.percentile(0.999) * 1000:.1f} ms"
                      + (" (held against 100 ms)" if self.hold_latency else " (reported only)")),
            (f"pings over 100 ms / stalls over {self.stall_limit:.0f} s / unanswered",
             f"{self.pinger.late} / {self.pinger.stalls} / {self.pinger.missing}"),
            ("worst gap between requests", f"{self.worst_gap:.2f} s"),
            ("VmRSS 1 min after last start", f"{self.rss.get('first minute')} KiB"),
            ("VmRSS at the end", f"{self.rss.get('end')} KiB"),
        ]
        # One row per phase: how often it ran, its worst and mean recovery.
        phases = {}
        for name, took, limit in self.recoveries:
            phases.setdefault(name, ([], limit))[0].append(took)
        for name, (times, limit) in phases.items():
            done = [t for t in times if t is not None]
            text = (f"{len(times)}x, worst {max(done):.2f} s, mean {sum(done) / len(done):.2f} s"
                    if done else f"{len(times)}x")
            if len(done) < len(times):
                text += f", {len(times) - len(done)} never"
            rows.append((f"recovery: {name}", f"{text} (limit {limit:.1f} s)"))
        for reason, count in sorted(self.reasons.items(), key=lambda r: -r[1])[:8]:
            rows.append(("panel log: " + reason[:60], str(count)))
        width = max(len(r[0]) for r in rows)
        print("\n== soak summary" + (" (long)" if self.args.long else " (short)"))
        for k, v in rows:
            print(f"  {k.ljust(width)}  {v}")
        print("  result".ljust(width + 2) + "  " + ("PASS" if not self.failures else f"FAIL ({len(self.failures)})"))
        for f in self.failures:
            print("   - " + f)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--panel", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--long", action="store_true", help="an hour of fault cycles, memory compared")
    p.add_argument("--duration", type=float, help="seconds of fault cycles (default: one cycle, or 3600 with --long)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--rss-tolerance", type=float, default=0.05)
    p.add_argument("--keep", action="store_true", help="keep the run folder (logs) after a pass")
    p.add_argument("--inject", choices=("silent-phase", "replay-dropped", "wedge-after-restart"),
                   help="break the panel on purpose (test builds): the run must FAIL")
    a = p.parse_args()
    a.unit = 10 if a.long else 7
    if a.duration is None:
        a.duration = 3600 if a.long else 0
    run = Run(a)
    try:
        run.run()
    except SystemExit:
        pass
    finally:
        run.shutdown()
    if run.__dict__.get("startup") is not None:
        run.check_logs()
        run.summary()
    if not run.failures and not a.keep:
        shutil.rmtree(run.dir, ignore_errors=True)
    return 0 if not run.failures else 1


if __name__ == "__main__":
    sys.exit(main())
