"""What bench/footprint and bench/responsiveness share: the Release build, the
simulator and its log, the panel's test hook, and the per-thread counters of
/proc that give CPU time and wakeups."""

import glob
import json
import os
import socket
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CMD_READ_RANDOM = 0x33
CMD_WRITE_RANDOM = 0x34


def build(folder, targets):
    """Builds the targets in Release with the benchmarks: the bench preset's own
    folder, or the one named, configured as the preset says."""
    subprocess.run(["cmake", "-S", ROOT, "--preset", "bench", "-B", folder], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", *targets, "-j", str(os.cpu_count() or 2)], check=True)


def hook_ask(path, line):
    """One command line to the panel's test hook; its answer."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(5)
        s.connect(path)
        s.sendall(line.encode() + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(256)
            if not chunk:
                break
            data += chunk
        return data.decode().strip()


def stop(proc):
    proc.terminate()
    try:
        proc.wait(15)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def _per_task(pid, read):
    """read(task folder) of every thread, keyed by thread id and start time (a
    thread id the kernel hands out again is another thread), with its name."""
    counts = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            start = open(os.path.join(task, "stat")).read().rsplit(")", 1)[1].split()[19]
            name = open(os.path.join(task, "comm")).read().strip()
            counts[(os.path.basename(task), start)] = (name, read(task))
        except (OSError, ValueError, IndexError):
            pass
    return counts


def _voluntary_switches(task):
    for line in open(os.path.join(task, "status")):
        if line.startswith("voluntary_ctxt_switches:"):
            return int(line.split()[1])
    return 0


def _cpu_ns(task):
    return int(open(os.path.join(task, "schedstat")).read().split()[0])


def _both(task):
    return _voluntary_switches(task), _cpu_ns(task)


class ThreadFollower:
    """Follows every thread of a process on its own over a window: what each
    added from when it was first seen (or from 0, for one that started in the
    window) to when it was last seen. A thread that ends inside the window
    keeps what it did until the last look, which comes every `step` seconds
    (the looks read /proc and do not wake the process)."""

    def __init__(self, pid, step=0.05):
        self.pid, self.step, self.first, self.last = pid, step, {}, {}

    def look(self, initial=False):
        for key, (name, value) in _per_task(self.pid, _both).items():
            if key not in self.first:
                self.first[key] = (name, value if initial else (0, 0))
            self.last[key] = (name, value)

    def follow(self, seconds):
        t0 = time.monotonic()
        self.look(initial=True)
        while time.monotonic() - t0 < seconds:
            time.sleep(self.step)
            self.look()
        return time.monotonic() - t0

    def grown(self):
        """{(thread id, start): (name, wakeups, cpu ns)} over the window."""
        return {key: (name, value[0] - self.first[key][1][0], value[1] - self.first[key][1][1])
                for key, (name, value) in self.last.items()}


def per_minute(pid, seconds, by_thread=None):
    """Wakeups (voluntary context switches) and ms of CPU time over a window of
    that many seconds, each thread followed on its own, scaled to one minute.
    by_thread, a dict, gets the wakeups per minute of each thread name ("duradez"
    is the main thread; "Thread (pooled)" sums Qt's pool threads)."""
    follower = ThreadFollower(pid)
    elapsed = follower.follow(seconds)
    scale = 60.0 / elapsed
    wakeups = cpu = 0
    for name, grown_wakeups, grown_cpu in follower.grown().values():
        wakeups += grown_wakeups
        cpu += grown_cpu
        if by_thread is not None:
            by_thread[name] = by_thread.get(name, 0) + grown_wakeups * scale
    return wakeups * scale, cpu / 1e6 * scale


class SimLog:
    """The simulator's log, read on from where the last call stopped."""

    def __init__(self, path):
        self.path, self.offset, self.rest = path, 0, b""

    def new_entries(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except OSError:
            return []
        self.offset += len(data)
        lines = (self.rest + data).split(b"\n")
        self.rest = lines.pop()  # a line still being written waits for the next call
        return [json.loads(line) for line in lines if line.strip()]

    def new_polls(self):
        """The answered polls (ReadRandom) since the last call."""
        return sum(1 for e in self.new_entries() if e.get("command") == CMD_READ_RANDOM and e.get("answered"))


class Sim:
    """duradez-sim on loopback, with a settings file for the panel (bound to lo) and its log."""

    def __init__(self, binary, folder, extra=()):
        self.reg = os.path.join(folder, "settings.reg")
        log_path = os.path.join(folder, "sim.jsonl")
        out = os.path.join(folder, "sim.out")
        self.proc = subprocess.Popen([binary, "--port", "0", "--write-settings", self.reg, "--log", log_path,
                                      *extra], stdout=open(out, "w"), stderr=subprocess.STDOUT)
        end = time.monotonic() + 10
        while "listening" not in open(out).read():
            if time.monotonic() > end:
                raise SystemExit("duradez-sim did not start")
            time.sleep(0.01)
        with open(self.reg, "a") as f:
            f.write('"EthernetAdapterID"="lo"\n')
        self.log = SimLog(log_path)

    def stop(self):
        stop(self.proc)
