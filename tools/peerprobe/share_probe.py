#!/usr/bin/env python3
"""Whether a peer takes only its share of a zadavu-demohost's main thread: each case starts a host of its own on
127.0.0.1, plays a hostile peer against it while a well-behaved client from another address times a file
request's answer every 100 ms, and prints the figures with the goals.

    share_probe.py CASE [--host PATH] [--seconds N] [--rounds R] [--bounds LINK ADDRESS]

Cases:
  inflate      a subscriber sends "Synchronize" messages of a few KB that inflate within its bounds (--shape:
               600,000 empty objects, 600,000 zeros or an 8 MiB text): first one at a time, the host's time and
               memory for each; then a flood of them for --seconds, then none: echo p99 and worst, the host's
               memory above its idle, how long the host works on after the flood
  subscribe    8 links from one address subscribe with every id they may bring, again and again: echo p99,
               the subscriptions the host took from a link and from the address (Synchronize answers)
  values       a client changes a value at full speed and reads its echoes: echo p99 and worst
  stall        16 links of 64 subscribers each stop reading while a client changes a value (50 changes every
               10 ms): the echoes of the first 2.5 s and of all (p99 and worst)
  address      8 links of one address flood a state read on the main thread, as subscribers and then under
               sender ids never subscribed: echo p99, how long the host works on after each flood
  states       63 subscribed links from 8 addresses each send one large "Synchronize" (a plain state of 1.5 MB,
               or deflated with --packed) at the same moment: the host's memory above its idle at the peak and
               10 s later, echo p99 and worst meanwhile, how long the host works on
  limits       no timing: the host refuses subscriptions past its bounds per link and per address (for ctest);
               --bounds starts it with bounds of the command line instead of its defaults

Timing goals (inflate, subscribe, values, stall) are measured against a release build; exit code 0 when every
goal of the case was met and every host ended cleanly (exit code 0, no sanitizer report), 1 when not, 2 when the
host did not start."""
import argparse
import multiprocessing
import os
import pathlib
import socket
import statistics
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import peer_probe  # noqa: E402
from peer_probe import HELLO, code, frame, header, memory, message, percentile, subscribe  # noqa: E402
import stall_p99  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
GOAL_P99_MS = 50.0
GOAL_WORST_MS = 100.0
# What the host takes at most, as its bounds say: subscriptions a link and an address may hold.
LINK_SUBSCRIPTIONS = 8
ADDRESS_SUBSCRIPTIONS = 32


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Drain:
    """A link that reads and throws away what it gets, counting the attribute messages by name."""

    def __init__(self, port, source):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
        self.sock.settimeout(None)
        self.sock.sendall(HELLO)
        self.names = {}
        self.forbidden = 0
        self.lock = threading.Lock()
        self.closed = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = bytearray()
        greeted = False
        try:
            while True:
                chunk = self.sock.recv(1 << 20)
                if not chunk:
                    break
                buffer += chunk
                if not greeted:
                    if len(buffer) < 8:
                        continue
                    del buffer[:8]
                    greeted = True
                at = 0
                while len(buffer) - at >= 4:
                    length = struct.unpack_from("<I", buffer, at)[0]
                    if len(buffer) - at < 4 + length:
                        break
                    if length >= 16:
                        self._note(bytes(buffer[at + 4:at + 4 + min(length, 4096)]))
                    at += 4 + length
                del buffer[:at]
        except OSError:
            pass
        self.closed.set()

    def _note(self, payload):
        kind = struct.unpack_from("<i", payload)[0]
        if kind == code("JM"):
            text = payload[32:]
            name = "?"
            if b'"id":"' in text:
                name = text.split(b'"id":"', 1)[1].split(b'"', 1)[0].decode(errors="replace")
            with self.lock:
                self.names[name] = self.names.get(name, 0) + 1
                if b'"forbidden"' in text:
                    self.forbidden += 1
        elif kind in (code("ZM"), code("ZB"), code("UB")):
            with self.lock:
                self.names["(packed)"] = self.names.get("(packed)", 0) + 1

    def send(self, data):
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False

    def count(self, name):
        with self.lock:
            return self.names.get(name, 0)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class FastEcho:
    """Echo's client with a reader that keeps up with a host that sends it every change: it times the answer
    to a file request every 100 ms. Its reader only looks for the answers' bytes and throws the rest away."""

    ANSWER = struct.pack("<Ii", 4128, code("FD"))
    REPLY = b'"SubscriptionReply"'

    def __init__(self, port, server, source="127.0.0.2"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
        self.sock.settimeout(None)
        self.sock.sendall(HELLO)
        self.asked = {}
        self.times = []
        self.at = []
        self.lost = 0
        self.answered = threading.Condition()
        self.replied = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        self.server = server
        self.sock.sendall(subscribe(7, server))
        self.replied.wait(10)
        self.subscribed = time.monotonic()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _read(self):
        tail = b""
        try:
            while True:
                chunk = self.sock.recv(1 << 20)
                if not chunk:
                    break
                data = tail + chunk
                if not self.replied.is_set() and self.REPLY in data:
                    self.replied.set()
                at = data.find(self.ANSWER)
                while at >= 0 and len(data) - at >= 24:
                    word = struct.unpack_from("<I", data, at + 20)[0]
                    with self.answered:
                        began = self.asked.pop(word, None)
                        if began is not None:
                            self.times.append((time.monotonic() - began) * 1000)
                            self.at.append(began - self.subscribed)
                        self.answered.notify_all()
                    at = data.find(self.ANSWER, at + 8)
                keep = at if at >= 0 else len(data) - 32
                tail = data[max(0, keep):]
        except OSError:
            pass

    def _run(self):
        word = 0
        while not self.stop.is_set():
            word += 1
            with self.answered:
                self.asked[word] = time.monotonic()
            try:
                self.sock.sendall(peer_probe.file_request(7, self.server, word))
            except OSError:
                pass
            with self.answered:
                self.answered.wait_for(lambda: word not in self.asked, 2.0)
                if self.asked.pop(word, None) is not None:
                    self.lost += 1
            try:
                self.sock.sendall(frame(header("KA", 16, 7, self.server)))
            except OSError:
                pass
            time.sleep(0.1)

    def finish(self):
        self.stop.set()
        self.thread.join()
        try:
            self.sock.close()
        except OSError:
            pass


def echo_figures(echo):
    times = sorted(echo.times + [2000.0] * echo.lost)
    return percentile(times, 0.99), (times[-1] if times else 0.0), len(echo.times), echo.lost


def verdict(met):
    return "met" if met else "NOT met"


SHAPES = {
    "objects": lambda: b'{"id":"Synchronize","v":[' + b",".join([b"{}"] * 600000) + b"]}",
    "zeros": lambda: b'{"id":"Synchronize","v":[' + b",".join([b"0"] * 600000) + b"]}",
    "string": lambda: b'{"id":"Synchronize","v":"' + b"a" * ((8 << 20) - 64) + b'"}',
}


def run_inflate(args, host, port, server):
    text = SHAPES[args.shape]()
    body = zlib.compress(text, 9)
    packet = message("ZM", 11, server, body)
    sender = Drain(port, "127.0.0.1")
    sender.send(subscribe(11, server))
    time.sleep(0.5)
    # One message at a time first: the host's time for each (its CPU, on the main thread) and its memory.
    idle = memory(host.pid)["VmRSS"]
    each = []
    for _ in range(5):
        before = cpu_seconds(host.pid)
        sender.send(packet)
        time.sleep(0.4)
        each.append((cpu_seconds(host.pid) - before) * 1000)
    single = memory(host.pid)["VmHWM"] - idle
    print(f"inflate ({args.shape}): one message takes the host {statistics.median(each):.0f} ms "
          f"(each: {', '.join(f'{ms:.0f}' for ms in each)}), its peak {single} MB above idle")
    time.sleep(1.5)
    echo = FastEcho(port, server)
    peak = 0
    sent = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        if not sender.send(packet):
            break
        sent += 1
        peak = max(peak, memory(host.pid)["VmRSS"])
        time.sleep(0.001)
    stopped = time.monotonic()
    # Back to idle: the host's CPU over 100 ms windows falls below 10 % of a core.
    busy_until = stopped
    last = cpu_seconds(host.pid)
    while time.monotonic() - stopped < 30:
        time.sleep(0.1)
        peak = max(peak, memory(host.pid)["VmRSS"])
        now = cpu_seconds(host.pid)
        if now - last < 0.01:
            break
        last = now
        busy_until = time.monotonic()
    p99, worst, n, lost = echo_figures(echo)
    echo.finish()
    sender.close()
    busy = busy_until - stopped
    slow = [f"{at - (stopped - echo.subscribed):+.1f}" for at, took in zip(echo.at, echo.times) if took > GOAL_P99_MS]
    print(f"inflate: {sent} messages of {len(body)} bytes ({len(text)} inflated) in {args.seconds} s; "
          f"host idle {idle} MB, peak {peak} MB (+{peak - idle} MB); echo n={n} lost={lost} p99 {p99:.1f} ms "
          f"worst {worst:.1f} ms (over {GOAL_P99_MS:.0f} ms asked at {', '.join(slow) or 'none'} s from the flood's "
          f"end); host busy {busy:.2f} s after the sender stopped")
    return p99 <= GOAL_P99_MS and busy <= 1.0 and statistics.median(each) <= 50 and single <= 16


def host_busy_after(host, stopped):
    """Seconds from stopped until the host's CPU over 100 ms falls below 10 % of a core (at most 30)."""
    busy_until = stopped
    last = cpu_seconds(host.pid)
    while time.monotonic() - stopped < 30:
        time.sleep(0.1)
        now = cpu_seconds(host.pid)
        if now - last < 0.01:
            break
        last = now
        busy_until = time.monotonic()
    return busy_until - stopped


def run_address(args, host, port, server):
    """8 links of one address flood a state read on the main thread (30,000 empty objects, deflated): first
    as subscribers, then under sender ids they never subscribed. Another client's echo, and how long the host
    works on once the flood stops."""
    text = b'{"id":"Synchronize","v":[' + b",".join([b"{}"] * 30000) + b"]}"
    body = zlib.compress(text, 9)
    met = True
    for label, subscribed in (("subscribers", True), ("senders never subscribed", False)):
        links = [Drain(port, "127.0.0.1") for _ in range(8)]
        for index, link in enumerate(links):
            if subscribed:
                link.send(subscribe(20 + index, server))
        time.sleep(0.5)
        echo = FastEcho(port, server)
        stop = threading.Event()
        sent = [0] * len(links)

        def flood(index, link):
            batch = message("ZM", (20 if subscribed else 900) + index, server, body) * 20
            while not stop.is_set() and link.send(batch):
                sent[index] += 20

        threads = [threading.Thread(target=flood, args=(i, link), daemon=True) for i, link in enumerate(links)]
        for thread in threads:
            thread.start()
        time.sleep(args.seconds)
        stop.set()
        flooded = time.monotonic() - echo.subscribed - args.seconds
        busy = host_busy_after(host, time.monotonic())
        slow = [f"{at - flooded:.1f}" for at, took in zip(echo.at, echo.times) if took > GOAL_P99_MS]
        p99, worst, n, lost = echo_figures(echo)
        echo.finish()
        for link in links:
            link.close()
        for thread in threads:
            thread.join()
        print(f"address ({label}): {sum(sent)} messages of {len(body)} bytes from 8 links in {args.seconds} s; "
              f"echo n={n} lost={lost} p99 {p99:.1f} ms worst {worst:.1f} ms (over {GOAL_P99_MS:.0f} ms asked at "
              f"{', '.join(slow) or 'none'} s of the flood); host busy {busy:.2f} s after")
        met = met and p99 <= GOAL_P99_MS and busy <= 1.0
        time.sleep(1)
    return met


def run_states(args, host, port, server):
    """63 subscribed links from 8 addresses each send one large state at once; the host's memory and another
    client's echo meanwhile. Goals: the peak within 64 MB of idle, 10 s later within 16 MB, echo p99."""
    values = b",".join(b'"v%d":0.%d' % (i, i % 10) for i in range(110000))
    text = b'{"id":"Synchronize","values":{' + values + b"}}"
    links = []
    for index in range(63):
        link = Drain(port, f"127.0.2.{index // 8 + 1}")
        link.send(subscribe(3000 + index, server))
        links.append(link)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and sum(link.count("SubscriptionReply") for link in links) < len(links):
        time.sleep(0.05)
    packets = [message("ZM", 3000 + i, server, zlib.compress(text, 1)) if args.packed
               else message("JM", 3000 + i, server, text) for i in range(len(links))]
    echo = FastEcho(port, server)
    time.sleep(1.5)
    idle = memory(host.pid)["VmRSS"]
    start = threading.Barrier(len(links) + 1)

    def send(link, packet):
        start.wait()
        link.send(packet)

    threads = [threading.Thread(target=send, args=(link, packet), daemon=True) for link, packet in zip(links, packets)]
    for thread in threads:
        thread.start()
    start.wait()
    began = time.monotonic()
    peak = idle
    busy_until = began
    last = cpu_seconds(host.pid)
    while time.monotonic() - began < 30:
        time.sleep(0.1)
        peak = max(peak, memory(host.pid)["VmRSS"])
        now = cpu_seconds(host.pid)
        if now - last < 0.01 and all(not thread.is_alive() for thread in threads):
            break
        last = now
        busy_until = time.monotonic()
    p99, worst, n, lost = echo_figures(echo)
    echo.finish()
    while time.monotonic() - began < 10:
        time.sleep(0.1)
        peak = max(peak, memory(host.pid)["VmRSS"])
    after = memory(host.pid)["VmRSS"]
    for link in links:
        link.close()
    kind = "deflated" if args.packed else "plain"
    print(f"states: 63 links of 8 addresses each sent a {kind} state of {len(packets[0])} bytes ({len(text)} of "
          f"JSON); host idle {idle} MB, peak +{peak - idle} MB, 10 s after +{after - idle} MB; echo n={n} "
          f"lost={lost} p99 {p99:.1f} ms worst {worst:.1f} ms; host busy {busy_until - began:.2f} s")
    return peak - idle <= 64 and after - idle <= 16 and p99 <= GOAL_P99_MS


def run_subscribe(args, host, port, server):
    echo = FastEcho(port, server)
    links = [Drain(port, "127.0.0.5") for _ in range(8)]
    end = time.monotonic() + args.seconds
    asked = 0
    rounds = 0
    while time.monotonic() < end:
        for index, link in enumerate(links):
            base = 10000 * (index + 1)
            link.send(b"".join(subscribe(base + sender, server) for sender in range(1 + 64 * (rounds % 16),
                                                                                      65 + 64 * (rounds % 16))))
            asked += 64
        rounds += 1
        time.sleep(0.01)
    p99, worst, n, lost = echo_figures(echo)
    echo.finish()
    time.sleep(0.5)
    taken = [link.count("(packed)") for link in links]
    forbidden = sum(link.forbidden for link in links)
    for link in links:
        link.close()
    print(f"subscribe: {asked} subscriptions asked over 8 links of one address in {args.seconds} s; "
          f"Synchronize sent per link {taken}, {forbidden} forbidden; echo n={n} lost={lost} p99 {p99:.1f} ms "
          f"worst {worst:.1f} ms")
    return p99 <= GOAL_P99_MS and lost == 0


def values_load(port, server, seconds, path, rate, paced=False):
    """A client that changes a value at full speed, reading its echoes (a process of its own); paced, 50
    changes every 10 ms, as peer_probe.py's stall sends them."""
    loader = Drain(port, "127.0.0.3")
    loader.send(subscribe(8, server))
    time.sleep(0.3)
    count = 50 if paced else 500
    batch = b"".join(peer_probe.value_change(8, server, path, (i % 100) / 100) for i in range(count))
    sent = 0
    began = time.monotonic()
    end = began + seconds
    while time.monotonic() < end:
        if not loader.send(batch):
            break
        sent += count
        if paced:
            time.sleep(0.01)
    rate.value = sent / (time.monotonic() - began)
    loader.close()


def run_values(args, host, port, server):
    echo = FastEcho(port, server)
    rate = multiprocessing.Value("d", 0.0)
    load = multiprocessing.Process(target=values_load, args=(port, server, args.seconds, args.path, rate))
    load.start()
    load.join()
    p99, worst, n, lost = echo_figures(echo)
    echo.finish()
    print(f"values: {rate.value:.0f} changes a second; echo n={n} lost={lost} p99 {p99:.1f} ms "
          f"worst {worst:.1f} ms")
    return p99 <= GOAL_P99_MS and worst <= GOAL_WORST_MS


def run_stall(args, host, port, server):
    """peer_probe.py's stall, with the load in a process of its own and the echo timed by FastEcho."""
    echo = FastEcho(port, server)
    stuck = []
    for i in range(16):
        # A small receive buffer from the start, so the host's output backs up at once.
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.bind((f"127.0.1.{i + 1}", 0))
        sock.connect(("127.0.0.1", port))
        sock.sendall(HELLO)
        sock.sendall(b"".join(subscribe(1000 + 100 * i + j, server) for j in range(64)))
        stuck.append(sock)
    rate = multiprocessing.Value("d", 0.0)
    load = multiprocessing.Process(target=values_load, args=(port, server, args.seconds, args.path, rate, True))
    load.start()
    load.join()
    echo.finish()
    for sock in stuck:
        sock.close()
    early = sorted(took for at, took in zip(echo.at, echo.times) if at < 2.5)
    p99, worst, n, lost = echo_figures(echo)
    print(f"stall: {rate.value:.0f} changes a second; first 2.5 s {len(early)} echoes, worst "
          f"{max(early or [0]):.1f} ms, over {GOAL_WORST_MS:.0f} ms: {sum(1 for took in early if took > GOAL_WORST_MS)}; "
          f"all: n={n} lost={lost} p99 {p99:.1f} ms worst {worst:.1f} ms")
    return p99 <= GOAL_P99_MS and worst <= GOAL_WORST_MS


def run_limits(args, host, port, server):
    """Subscriptions past the bounds are refused: per link, then per address."""
    # One link after the other, each asking for more than a link may hold, until the address holds its bound.
    per_link, per_address = args.bounds or (LINK_SUBSCRIPTIONS, ADDRESS_SUBSCRIPTIONS)
    expected = []
    while sum(expected) < per_address:
        expected.append(min(per_link, per_address - sum(expected)))
    expected.append(0)
    links = []
    wanted = per_link + 4

    def senders(index):
        return [100 * (index + 1) + sender for sender in range(wanted)]

    def keep_alive():
        # The host forgets a client it has heard nothing from for 6 s, and its subscription goes with it: on
        # a busy machine the rounds take that long, and a later link would find the address's room free.
        for index, held in enumerate(links):
            held.send(b"".join(frame(header("KA", 16, sender, server)) for sender in senders(index)))
        return time.monotonic()

    for index in range(len(expected)):
        link = Drain(port, "127.0.0.6")
        links.append(link)
        alive = keep_alive()
        link.send(b"".join(subscribe(sender, server) for sender in senders(index)))
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and link.count("SubscriptionReply") < wanted:
            time.sleep(0.02)
            if time.monotonic() - alive >= 1:
                alive = keep_alive()
    taken = [link.count("SubscriptionReply") - link.forbidden for link in links]
    for link in links:
        link.close()
    ok = taken == expected
    # Another address is served still.
    other = Drain(port, "127.0.0.7")
    other.send(subscribe(9, server))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and other.count("SubscriptionReply") == 0:
        time.sleep(0.05)
    ok = ok and other.count("SubscriptionReply") == 1 and other.forbidden == 0
    other.close()
    print(f"limits: subscriptions taken per link of one address {taken} (bounds {per_link} a link, "
          f"{per_address} an address); another address served: {other.count('SubscriptionReply') == 1}")
    return ok


CASES = {"inflate": run_inflate, "subscribe": run_subscribe, "values": run_values, "stall": run_stall,
         "limits": run_limits, "address": run_address, "states": run_states}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--host", default=str(ROOT / "build/release/app/shell/demohost/zadavu-demohost"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--path", default="transport/tempo", help="the parameter the loads change")
    parser.add_argument("--shape", choices=sorted(SHAPES), default="objects", help="what inflate's messages hold")
    parser.add_argument("--packed", action="store_true", help="states: deflated states instead of plain ones")
    parser.add_argument("--bounds", type=int, nargs=2, metavar=("LINK", "ADDRESS"),
                        help="limits: start the host with these subscription bounds instead of its defaults")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    if not os.access(args.host, os.X_OK):
        print(f"no host program at {args.host}", file=sys.stderr)
        return 2
    met = True
    for _ in range(args.rounds):
        extra = []
        if args.bounds:
            extra = ["--subscriptions-per-link", str(args.bounds[0]),
                     "--subscriptions-per-address", str(args.bounds[1])]
        host, port = stall_p99.start_host(args.host, extra)
        try:
            met = CASES[args.case](args, host, port, peer_probe.find_server(port)) and met
        finally:
            met = stall_p99.stop_host(host) and met
    print(f"{args.case}: goals {verdict(met)}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
