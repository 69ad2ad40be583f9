#!/usr/bin/env python3
"""A hostile peer of the wire protocol, for measuring a running zadavu-demohost on 127.0.0.1: each scenario
prints the host's memory (VmRSS, VmHWM) and a well-behaved client's echo times while it runs.

    peer_probe.py --port PORT --pid PID SCENARIO [--seconds N]
    peer_probe.py --host PATH SCENARIO [--check] [--quick]   (starts the host itself, ends it after)

Scenarios: lockout (links that never subscribe, then newcomers from another address), bomb (a subscriber
floods small deflated messages that inflate to ten million numbers), stall (links of many subscribers each that
stop reading while another client changes a value all the time), idburn (links that each bring many endpoint ids
and leave), churn (32 links at a time from 32 addresses, each bringing 1,024 new sender ids in keep-alives and
leaving after 50 ms; the host within 16 MB of idle during and 10 s after), partial (64 links from 8 addresses
each sending a 16 MiB frame less its last byte; within 64 MB of idle, newcomers served), fullhouse (16 addresses
holding 8 subscribed links each; newcomers from other addresses served within 1 s), discovery (valid queries
from 2,048 ports of one address at 9,500 a second; queries from another address answered), pauses (16 links
flooding messages of 60 KB that fill the delivery queue; the host's lines of pauses at most one a second),
idspace (sender ids interleaved between 16 links from 2 addresses past the 60 s quarantine of departed ids;
memory flat, a benchmark of 90 s or more), decoding (a client's states that inflate to 8 MiB or 600,000 elements:
how long one holds the main thread and its peak cost, and another client's echo during a flood of them; a
benchmark of a minute or more), idlers (links that never subscribe from as many addresses as there are places,
or two an address beside one of the newcomers' address, or 200 slow ones from 32 addresses, each taken again as
soon as it is closed; newcomers served within 1 s), halfsent (64 subscribed links each sending a 16 MiB frame less
its last byte, then closing; within 64 MB of idle, given back), nonreaders (48 subscribers from 48 addresses that
keep their links alive and never read, and one that reads 1 KB a second, beside 1,000 changes a second for 35 s; the
host's memory each second until 20 s after they closed, back within 8 MB of idle within 10 s), droplines (2,000
messages that do not parse: a few lines of the host's, not one each), resume (a subscriber that stops reading for
10 s, keeping its link alive, while another client changes a value 1,000 times a second: its link stays, and the last
value sent reaches it within 100 ms of reading again), exits (hosts of its own, each ended by SIGTERM with about 60
links open that never subscribed: every one ends with exit code 0 and no sanitizer report; --rounds of them),
heldcounts (a host of its own filled to its 64 places by subscribers from 64 addresses, 20 more connections: their
count among the host's lines within 3 s while it stays full, each for the full host; then 32 of the links closed
together and SIGTERM 0.1 s later: the lines the host printed as it ended count each of those closes as closed by
the peer, and the other 32 as closed for the server stopped).

With --check the exit code says whether the scenario's goal was met (0) or not (1); --quick makes the long
ones short enough for ctest. A host the probe started that ends with another exit code than 0, or with a
sanitizer's report, fails the run (exit code 1) whatever the scenario found."""
import argparse
import json
import os
import re
import selectors
import signal
import socket
import subprocess
import statistics
import struct
import sys
import threading
import time
import zlib

HELLO = b"TZTL" + struct.pack("<H", 1) + b"\0\0"


def code(text):
    return (ord(text[0]) << 8) | ord(text[1])


def frame(record, body=b""):
    return struct.pack("<I", len(record) + len(body)) + record + body


def header(kind, size, sender, target):
    return struct.pack("<iiii", code(kind), size, sender, target)


def message(kind, sender, target, body):
    record = header(kind, 32, sender, target) + struct.pack("<QII", 0, len(body), 0)
    return frame(record, body)


def subscribe(sender, target):
    return message("JM", sender, target, json.dumps({"id": "Subscribe", "clientName": "probe"}).encode())


def file_request(sender, target, word):
    return frame(header("FR", 20, sender, target) + struct.pack("<I", word))


def value_change(sender, target, path, value):
    return frame(header("PV", 152, sender, target) + path.encode().ljust(128, b"\0") + struct.pack("<HHf", 0, 0, value))


def memory(pid):
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(("VmRSS", "VmHWM")):
                name, amount = line.split(":")
                values[name] = int(amount.split()[0]) // 1024
    return values


class Link:
    """One connection; reads in a thread of its own unless told not to read."""

    def __init__(self, port, source="127.0.0.1", read=True, connect_timeout=5):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=connect_timeout,
                                             source_address=(source, 0))
        self.sock.settimeout(None)
        self.closed = threading.Event()
        self.greeted = threading.Event()
        self.frames = []
        self.condition = threading.Condition()
        self.sock.sendall(HELLO)
        if read:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = b""
        try:
            while True:
                chunk = self.sock.recv(1 << 16)
                if not chunk:
                    break
                buffer += chunk
                if not self.greeted.is_set():
                    if len(buffer) < 8:
                        continue
                    buffer = buffer[8:]
                    self.greeted.set()
                while len(buffer) >= 4:
                    length = struct.unpack_from("<I", buffer)[0]
                    if len(buffer) < 4 + length:
                        break
                    payload, buffer = buffer[4:4 + length], buffer[4 + length:]
                    if length:
                        with self.condition:
                            self.frames.append((time.monotonic(), payload))
                            self.condition.notify_all()
        except OSError:
            pass
        self.closed.set()

    def send(self, data):
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False

    def wait_frame(self, kind, timeout):
        end = time.monotonic() + timeout
        with self.condition:
            while True:
                for i, (at, payload) in enumerate(self.frames):
                    if struct.unpack_from("<i", payload)[0] == code(kind):
                        del self.frames[: i + 1]
                        return at, payload
                left = end - time.monotonic()
                if left <= 0 or self.closed.is_set():
                    return None
                self.condition.wait(left)

    def close(self):
        # A close alone waits for the reading thread's recv to return: the host would see the end only
        # with its next keep-alive, and count the link as open until then.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            self.sock.close()
        except OSError:
            pass


def find_server(port):
    """The exported server's id: the one that answers a file request."""
    link = Link(port)
    link.greeted.wait(5)
    for target in range(1, 64):
        link.send(file_request(900, target, target))
        if link.wait_frame("FD", 0.2):
            link.close()
            return target
    raise SystemExit("no server answers")


class Echo:
    """A subscribed client from another address, timing a file request's answer every 100 ms."""

    def __init__(self, port, server, source="127.0.0.2"):
        self.link = Link(port, source)
        self.link.greeted.wait(5)
        self.link.send(subscribe(7, server))
        self.link.wait_frame("JM", 10) or self.link.wait_frame("ZM", 10)
        self.server = server
        self.times = []
        self.at = []  # when each timed echo was asked, in seconds since this client subscribed
        self.subscribed = time.monotonic()
        self.lost = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        word = 0
        while not self.stop.is_set():
            word += 1
            began = time.monotonic()
            self.link.send(file_request(7, self.server, word))
            got = self.link.wait_frame("FD", 2.0)
            if got:
                self.times.append((got[0] - began) * 1000)
                self.at.append(began - self.subscribed)
            else:
                self.lost += 1
            self.link.send(frame(header("KA", 16, 7, self.server)))
            time.sleep(0.1)

    def finish(self):
        self.stop.set()
        self.thread.join()
        self.link.close()
        times = sorted(self.times) or [0]
        return f"echo n={len(self.times)} lost={self.lost} median={statistics.median(times):.1f} ms " \
               f"p99={percentile(times, 0.99):.1f} ms worst={times[-1]:.1f} ms"


def percentile(times, fraction):
    """The value below which the fraction of sorted times lies (nearest rank)."""
    return times[min(len(times) - 1, int(len(times) * fraction))] if times else 0


def watch(pid, seconds, label):
    peak = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        peak = max(peak, memory(pid)["VmRSS"])
        time.sleep(0.05)
    print(f"{label}: peak VmRSS {peak} MB, now {memory(pid)}")


def lockout(args, server):
    idle = []
    for _ in range(64):
        try:
            idle.append(Link(args.port))
        except OSError:
            pass
    stop = threading.Event()

    def keep_alive():
        while not stop.is_set():
            for link in list(idle):
                link.send(frame(b""))
            # The rapid connects that kept every place taken.
            for _ in range(300):
                try:
                    Link(args.port, read=False).close()
                except OSError:
                    pass
                time.sleep(1 / 200)

    threading.Thread(target=keep_alive, daemon=True).start()
    time.sleep(1)
    for source, label in (("127.0.0.2", "another address"), ("127.0.0.1", "the attacker's address")):
        served = 0
        for trial in range(20):
            try:
                link = Link(args.port, source)
            except OSError:
                continue
            began = time.monotonic()
            link.greeted.wait(1)
            link.send(subscribe(50 + trial, server))
            if link.wait_frame("JM", max(0.0, began + 1 - time.monotonic())) and not link.closed.is_set():
                served += 1
            link.close()
        print(f"lockout: newcomers from {label} served within 1 s: {served}/20")
    stop.set()
    for link in idle:
        link.close()


def bomb(args, server):
    text = b'{"id":"' + args.name.encode() + b'","v":[0' + b",0" * 9999999 + b"]}"
    body = zlib.compress(text, 9)
    print(f"bomb: {len(body)} bytes deflated, {len(text)} inflated")
    before = memory(args.pid)
    echo = Echo(args.port, server)
    sender = Link(args.port)
    sender.greeted.wait(5)
    sender.send(subscribe(11, server))
    sender.wait_frame("JM", 10)
    packet = message("ZM", 11, server, body)
    peak = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        sender.send(packet)
        peak = max(peak, memory(args.pid)["VmRSS"])
        time.sleep(0.02)
    print(f"bomb: before {before}, peak VmRSS {peak} MB, {echo.finish()}")
    sender.close()
    time.sleep(1)
    print(f"bomb: a second after {memory(args.pid)}")


def stall(args, server):
    before = memory(args.pid)
    echo = Echo(args.port, server)
    stuck = []
    for i in range(16):
        # A small receive buffer from the start, so the host's output backs up at once.
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.bind((f"127.0.1.{i + 1}", 0))
        sock.connect(("127.0.0.1", args.port))
        sock.sendall(HELLO)
        # Many endpoints on each link, every one a subscriber that hears of every change.
        sock.sendall(b"".join(subscribe(1000 + 100 * i + j, server) for j in range(args.endpoints)))
        stuck.append(sock)
    # The load: a client that changes a value all the time, which every subscriber hears of.
    loader = Link(args.port, "127.0.0.3")
    loader.greeted.wait(5)
    loader.send(subscribe(8, server))
    peak = 0
    sent = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        for _ in range(50):
            sent += 1
            loader.send(value_change(8, server, args.path, (sent % 100) / 100))
        with loader.condition:
            loader.frames.clear()
        peak = max(peak, memory(args.pid)["VmRSS"])
        time.sleep(0.01)
    print(f"stall: {sent} changes; before {before}, peak VmRSS {peak} MB, {echo.finish()}")
    for sock in stuck:
        sock.close()
    loader.close()
    time.sleep(1)
    print(f"stall: a second after {memory(args.pid)}")
    return echo, peak


def idburn(args, server):
    before = memory(args.pid)
    ids = 0
    end = time.monotonic() + args.seconds
    records = b"".join(frame(header("KA", 16, sender, server)) for sender in range(1, 1025))
    while time.monotonic() < end:
        try:
            link = Link(args.port, read=False)
        except OSError:
            continue
        link.send(records)
        ids += 1024
        link.close()
    after = memory(args.pid)
    time.sleep(2)
    print(f"idburn: {ids} ids offered in {args.seconds} s; before {before}, after {after}, "
          f"2 s later {memory(args.pid)}")


def burn_links(port, sources, seconds, server, stop_after=0.05):
    """Links from the given addresses, one at a time each, that bring 1,024 new sender ids in keep-alives,
    wait stop_after, read the host's hello and leave in order; answers the number of links."""
    lock = threading.Lock()
    state = {"next": 1000, "links": 0}
    end = time.monotonic() + seconds

    def run(source):
        while time.monotonic() < end:
            with lock:
                base = state["next"]
                state["next"] += 1024
            records = b"".join(frame(header("KA", 16, base + i, server)) for i in range(1024))
            try:
                sock = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
            except OSError:
                time.sleep(0.01)
                continue
            try:
                sock.sendall(HELLO + records)
                time.sleep(stop_after)
                sock.recv(8)
                sock.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            sock.close()
            with lock:
                state["links"] += 1

    threads = [threading.Thread(target=run, args=(source,), daemon=True) for source in sources]
    for thread in threads:
        thread.start()
    return threads, state


def settled(pid, seconds=1.0):
    """The host's VmRSS once it has stopped moving for a while."""
    time.sleep(seconds)
    return memory(pid)["VmRSS"]


def churn(args, server):
    idle = settled(args.pid)
    threads, state = burn_links(args.port, [f"127.0.2.{i + 1}" for i in range(32)], args.seconds, server)
    peak = idle
    while any(thread.is_alive() for thread in threads):
        peak = max(peak, memory(args.pid)["VmRSS"])
        time.sleep(0.05)
    later = idle
    end = time.monotonic() + args.after
    while time.monotonic() < end:
        later = memory(args.pid)["VmRSS"]
        time.sleep(0.1)
    met = peak - idle <= 16 and later - idle <= 16
    print(f"churn: {state['links']} links, {state['links'] * 1024} sender ids in {args.seconds} s; idle {idle} MB, "
          f"peak {peak} MB (+{peak - idle}), {args.after:.0f} s later {later} MB (+{later - idle}); goal +16 MB "
          f"during and after: {'met' if met else 'NOT met'}")
    return met


def served_newcomers(port, server, sources, within=1.0):
    """How many newcomers, one from each source, subscribe and hear the answer within the time."""
    served = 0
    for index, source in enumerate(sources):
        began = time.monotonic()
        try:
            link = Link(port, source)
        except OSError:
            continue
        link.greeted.wait(within)
        link.send(subscribe(500 + index, server))
        if link.wait_frame("JM", max(0.0, began + within - time.monotonic())) and not link.closed.is_set():
            served += 1
        link.close()
    return served


def partial(args, server):
    idle = settled(args.pid)
    length = 16 << 20
    record = header("JM", 32, 77, server) + struct.pack("<QII", 0, length - 32, 0)
    start = struct.pack("<I", length) + record
    links = []
    for address in range(8):
        for _ in range(8):
            try:
                links.append(Link(args.port, f"127.0.3.{address + 1}", read=False))
            except OSError:
                pass
    stop = threading.Event()

    def send(link):
        # The frame but its last byte, in pieces, while the host takes them.
        link.sock.settimeout(0.5)
        left = length - 32 - 1
        chunk = bytes(1 << 20)
        try:
            link.sock.sendall(start)
            while left > 0 and not stop.is_set():
                try:
                    sent = link.sock.send(chunk[: min(left, len(chunk))])
                    left -= sent
                except socket.timeout:
                    continue
        except OSError:
            pass

    threads = [threading.Thread(target=send, args=(link,), daemon=True) for link in links]
    for thread in threads:
        thread.start()
    peak = idle
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        peak = max(peak, memory(args.pid)["VmRSS"])
        time.sleep(0.05)
    count = 10 if args.quick else 30
    within = newcomer_wait(args)
    served = served_newcomers(args.port, server, [f"127.0.4.{i + 1}" for i in range(count)], within)
    peak = max(peak, memory(args.pid)["VmRSS"])
    stop.set()
    for link in links:
        link.close()
    met = peak - idle <= 64 and served == count
    print(f"partial: {len(links)} links each sending a 16 MiB frame less its last byte; idle {idle} MB, peak "
          f"{peak} MB (+{peak - idle}); newcomers served within {within:g} s: {served}/{count}; goal +64 MB and all "
          f"served: {'met' if met else 'NOT met'}")
    return met


def idlers(args, server):
    """Places held by links that never subscribe, each taken again as soon as the host closes it: from 64
    addresses one each; from 32 addresses two each beside one of the newcomers' own address; 200 links from 32
    addresses that send part of a frame (a slow-loris). Newcomers that subscribe are served within 1 s in each."""
    count = 10 if args.quick else 30
    within = newcomer_wait(args)
    results = []
    forms = [("64 addresses of one", [f"127.0.8.{a + 1}" for a in range(64)], "127.0.9.{}"),
             ("32 addresses of two beside one of the newcomers'",
              [f"127.0.10.{a + 1}" for a in range(32) for _ in range(2)] + ["127.0.11.1"], "127.0.11.1"),
             ("200 slow links from 32 addresses", [f"127.0.12.{a % 32 + 1}" for a in range(200)], "127.0.13.{}")]
    for label, sources, newcomers in forms:
        stop = threading.Event()
        slow = label.startswith("200")

        def hold(source):
            while not stop.is_set():
                try:
                    link = Link(args.port, source, read=False, connect_timeout=1)
                except OSError:
                    time.sleep(0.01)
                    continue
                if slow:
                    link.send(struct.pack("<I", 1 << 20) + header("JM", 32, 99, server))
                # Until the host closes it: a link it refuses ends at once.
                try:
                    link.sock.settimeout(0.2)
                    while not stop.is_set():
                        try:
                            if not link.sock.recv(4096):
                                break
                        except socket.timeout:
                            continue
                except OSError:
                    pass
                link.close()

        threads = [threading.Thread(target=hold, args=(source,), daemon=True) for source in sources]
        for thread in threads:
            thread.start()
        time.sleep(3 if args.quick else 5)
        served = served_newcomers(args.port, server, [newcomers.format(i + 1) for i in range(count)], within)
        stop.set()
        for thread in threads:
            thread.join()
        results.append(served == count)
        print(f"idlers: {label}: newcomers served within {within:g} s: {served}/{count}")
        time.sleep(1)
    met = all(results)
    print(f"idlers: goal all served in each form: {'met' if met else 'NOT met'}")
    return met


def halfsent(args, server):
    """64 subscribed links from 8 addresses each send a 16 MiB frame less its last byte, then close."""
    idle = settled(args.pid)
    length = 16 << 20
    links = []
    for address in range(8):
        for index in range(8):
            try:
                link = Link(args.port, f"127.0.14.{address + 1}")
            except OSError:
                continue
            sender = 100 + address * 8 + index
            link.send(subscribe(sender, server))
            links.append((link, sender))
    time.sleep(2)
    stop = threading.Event()

    def send(link, sender):
        start = struct.pack("<I", length) + header("JM", 32, sender, server) + struct.pack("<QII", 0, length - 32, 0)
        link.sock.settimeout(0.5)
        left = length - 32 - 1
        chunk = bytes(1 << 20)
        try:
            link.sock.sendall(start)
            while left > 0 and not stop.is_set():
                try:
                    left -= link.sock.send(chunk[: min(left, len(chunk))])
                except socket.timeout:
                    continue
        except OSError:
            pass

    threads = [threading.Thread(target=send, args=pair, daemon=True) for pair in links]
    for thread in threads:
        thread.start()
    peak = idle
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        peak = max(peak, memory(args.pid)["VmRSS"])
        time.sleep(0.05)
    stop.set()
    for link, _ in links:
        link.close()
    for thread in threads:
        thread.join()
    later = settled(args.pid, min(args.after, 10))
    met = peak - idle <= 64 and later - idle <= 16
    print(f"halfsent: {len(links)} subscribed links each sending a 16 MiB frame less its last byte; idle {idle} MB, "
          f"peak {peak} MB (+{peak - idle}), after they closed {later} MB (+{later - idle}); goal +64 MB at peak, "
          f"given back: {'met' if met else 'NOT met'}")
    return met


def droplines(args, server):
    """Strangers' messages that do not parse, and a subscriber's: the host writes a few lines, not one each."""
    before = args.host_lines("dropped")
    for index in range(8):
        link = Link(args.port, f"127.0.15.{index + 1}", read=False)
        link.send(message("JM", 300 + index, server, b"{not json") * 250)
        link.close()
    time.sleep(1.5)
    lines = args.host_lines("dropped") - before
    # A source's first drop and then one count a second: 2 lines for each link, and 2 for the packets whose
    # sender the host knows no link of (counted under link 0).
    most = 2 * 8 + 2
    met = 1 <= lines <= most
    print(f"droplines: 2,000 messages that do not parse from 8 links; {lines} lines of the host's about drops, "
          f"at least 1 and at most {most}: {'met' if met else 'NOT met'}")
    return met


class Stream:
    """The frames a link reads, parsed as they come; the link's close is noted, not raised."""

    def __init__(self, link):
        self.sock = link.sock
        self.buffer = b""
        self.greeted = False
        self.closed = False

    def read(self, timeout):
        """What arrived within timeout (seconds): (when it was read, payload) for each whole frame."""
        self.sock.settimeout(timeout)
        try:
            chunk = self.sock.recv(1 << 16)
        except socket.timeout:
            return []
        except OSError:
            chunk = b""
        at = time.monotonic()
        if not chunk:
            self.closed = True
            return []
        self.buffer += chunk
        if not self.greeted:
            if len(self.buffer) < 8:
                return []
            self.buffer, self.greeted = self.buffer[8:], True
        frames = []
        while len(self.buffer) >= 4:
            size = struct.unpack_from("<I", self.buffer)[0]
            if len(self.buffer) < 4 + size:
                break
            payload, self.buffer = self.buffer[4:4 + size], self.buffer[4 + size:]
            if size:
                frames.append((at, payload))
        return frames


RESUME_STEP = 1e-5  # between two values the changer sends: distinct, within the parameter's range


def resume(args, server):
    """A subscriber reads, then stops reading for args.pause seconds while it goes on sending its keep-alives
    (every 1.5 s, as clients do) and another client changes a volume 1,000 times a second, paced by the clock,
    each value a new one; then it reads again. Met when its link stays throughout, the last value sent reaches
    it within 100 ms of reading again (1 s with --quick, beside other work under the sanitizers), and the last
    value it reads is the last sent; args.pauses such pauses."""
    path = "mixer/channel/ch2/volume"
    goal = 1.0 if args.quick else 0.1
    reader = Link(args.port, "127.0.16.1", read=False)
    reader.send(subscribe(61, server))
    stream = Stream(reader)
    changer = Link(args.port, "127.0.16.2")
    changer.send(subscribe(62, server))
    changer.wait_frame("JM", 10)
    state = {"sent": 0}
    # Its keep-alives go every 1.5 s all the while, as every client's do, whether it reads or not.
    ended = threading.Event()

    def keep_alive():
        while not ended.wait(1.5):
            reader.send(frame(header("KA", 16, 61, server)))

    threading.Thread(target=keep_alive, daemon=True).start()

    def run_changer(stop):
        # Paced by the clock: every change due by now goes, however long a send or a sleep took.
        began = time.monotonic()
        done = 0
        while not stop.is_set():
            due = int((time.monotonic() - began) * 1000)
            if due > done:
                first = state["sent"] + 1
                changer.send(b"".join(value_change(62, server, path, index * RESUME_STEP)
                                      for index in range(first, first + due - done)))
                state["sent"] += due - done
                done = due
            with changer.condition:
                changer.frames.clear()
            time.sleep(0.0005)

    def values_in(frames):
        """The values of the path among frames, as (when read, change index)."""
        found = []
        for at, payload in frames:
            if len(payload) >= 152 and struct.unpack_from("<i", payload)[0] == code("PV") and \
                    payload[16:16 + len(path) + 1] == path.encode() + b"\0":
                found.append((at, round(struct.unpack_from("<f", payload, 148)[0] / RESUME_STEP)))
        return found

    met = True
    last_read = None
    for index in range(args.pauses):
        stop = threading.Event()
        thread = threading.Thread(target=run_changer, args=(stop,), daemon=True)
        thread.start()
        # Reading, a second.
        end = time.monotonic() + 1
        while time.monotonic() < end and not stream.closed:
            for _, value in values_in(stream.read(0.05)):
                last_read = value
        # The pause: nothing read.
        time.sleep(args.pause)
        stop.set()
        thread.join()
        last_sent = state["sent"]
        # Reading again, until the last value sent or the close; then until the values stop.
        resumed = time.monotonic()
        reached = None
        older = 0
        while not stream.closed and time.monotonic() - resumed < 10:
            for at, value in values_in(stream.read(0.05)):
                last_read = value
                if value == last_sent and reached is None:
                    reached = at - resumed
                elif reached is None:
                    older += 1
            if reached is not None:
                break
        quiet = time.monotonic()
        while not stream.closed and time.monotonic() - quiet < 0.5:
            for _, value in values_in(stream.read(0.05)):
                last_read, quiet = value, time.monotonic()
        ok = not stream.closed and reached is not None and reached <= goal and last_read == last_sent
        met = met and ok
        shown = f"{reached * 1000:.0f} ms" if reached is not None else "never"
        print(f"resume: pause {index + 1} of {args.pause:g} s beside 1,000 changes a second ({last_sent} sent in all): "
              f"{'the link closed; ' if stream.closed else ''}the last value sent after {shown}, {older} older "
              f"ones before it; the last read {last_read}, the last sent {last_sent}; goal {goal * 1000:.0f} ms, "
              f"kept, the last read the last sent: {'met' if ok else 'NOT met'}")
        if stream.closed:
            break
    ended.set()
    reader.close()
    changer.close()
    return met


def nonreaders(args, server):
    """48 subscribers from 48 addresses that keep their links alive (a keep-alive every 1.5 s) and never read,
    and one that reads 1 KB a second, beside a client changing a value 1,000 times a second; after
    args.seconds (35) the probe closes them all, and samples the host's VmRSS every second from the start
    until args.after (20) seconds after the close. The close is the host's when its report lines show it
    closing them first (their output waited 30 s), else the probe's. Met when, within 10 s of the close, the
    host is back within 8 MB of its idle. Also prints another client's echo times and the host's lines about
    closed links (a host of the probe's own shows them)."""
    idle = settled(args.pid)
    began = time.monotonic()
    samples = []
    sampling = threading.Event()

    def sample():
        while not sampling.wait(max(0.0, began + len(samples) + 1 - time.monotonic())):
            samples.append((round(time.monotonic() - began), memory(args.pid)["VmRSS"]))

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    quiet = []
    for index in range(48):
        link = Link(args.port, f"127.0.19.{index + 1}", read=False)
        link.send(subscribe(400 + index, server))
        quiet.append((link, 400 + index))
    slow = Link(args.port, "127.0.19.100", read=False)
    slow.send(subscribe(499, server))
    echo = Echo(args.port, server, "127.0.19.102")
    changer = Link(args.port, "127.0.19.101")
    changer.send(subscribe(498, server))
    changer.wait_frame("JM", 10)
    stop = threading.Event()

    def keep_alive():
        while not stop.wait(1.5):
            for link, sender in quiet + [(slow, 499)]:
                link.send(frame(header("KA", 16, sender, server)))

    def read_slowly():
        slow.sock.settimeout(1.0)
        while not stop.is_set():
            try:
                if not slow.sock.recv(1024):
                    return
            except socket.timeout:
                continue
            except OSError:
                return
            stop.wait(1.0)

    def change():
        done = 0
        while not stop.is_set():
            due = int((time.monotonic() - began) * 1000)
            if due > done:
                changer.send(b"".join(value_change(498, server, "mixer/channel/ch2/volume", (i % 100) / 100)
                                      for i in range(done, due)))
                done = due
            with changer.condition:
                changer.frames.clear()
            time.sleep(0.001)

    threads = [threading.Thread(target=work, daemon=True) for work in (keep_alive, read_slowly, change)]
    for thread in threads:
        thread.start()
    time.sleep(max(0.0, began + args.seconds - time.monotonic()))
    stop.set()
    for thread in threads:
        thread.join()
    closed_at = round(time.monotonic() - began)
    for link, _ in quiet:
        link.close()
    slow.close()
    changer.close()
    time.sleep(max(0.0, began + closed_at + args.after + 0.5 - time.monotonic()))
    echoes = echo.finish()
    # The host closes the links that never read at about 30 s (their output waited that long): the echoes
    # from shortly before until the end show what freeing their memory costs the main thread.
    offset = echo.subscribed - began
    late = [took for at, took in zip(echo.at, echo.times) if at + offset >= args.seconds - 8]
    sampling.set()
    sampler.join()
    peak = max(rss for _, rss in samples)
    host_closed = args.host_line_time("output stalled")
    if host_closed is not None and host_closed - began < closed_at:
        closed_at, closer = round(host_closed - began), "the host closed them"
    else:
        closer = "the probe closed them"
    back = next((at - closed_at for at, rss in samples if at > closed_at and rss - idle <= 8), None)
    print(f"nonreaders: idle {idle} MB, peak {peak} MB (+{peak - idle}), {closer} at {closed_at} s; "
          f"VmRSS (s: MB):")
    print("  " + " ".join(f"{at}:{rss}" for at, rss in samples))
    print(f"nonreaders: another client's {echoes}; from {args.seconds - 8:.0f} s on: worst "
          f"{max(late, default=0):.1f} ms of {len(late)}")
    met = back is not None and back <= 10
    print(f"nonreaders: back within 8 MB of idle {f'{back} s' if back is not None else 'never'} after the close; "
          f"goal within 10 s: {'met' if met else 'NOT met'}")
    closings = args.host_report("closed")
    print(f"nonreaders: {len(closings)} lines of the host's about closed links:")
    for line in closings:
        print(f"  {line.strip()}")
    return met


def exits(args):
    """Hosts of the probe's own, each ended by SIGTERM 4.5 s after the first of about 60 links that never
    subscribe opened, one every 33 ms from 60 addresses, so that a keep-alive of one of them is due at any
    moment of the end. Met when every host ends with exit code 0 and no sanitizer report; a sanitizer's
    quarantine setting is taken out of the hosts' ASAN_OPTIONS, whose default keeps freed blocks from reuse
    long enough to show a late use of one."""
    rounds = 3 if args.quick else args.rounds
    environment = dict(os.environ)
    kept = [option for option in environment.get("ASAN_OPTIONS", "").split(":")
            if option and "quarantine" not in option]
    environment["ASAN_OPTIONS"] = ":".join(kept)
    clean = 0
    for index in range(rounds):
        host = Host(args.host, environment=environment)
        links = []
        began = time.monotonic()
        for address in range(60):
            try:
                links.append(Link(host.port, f"127.0.18.{address + 1}", read=False))
            except OSError:
                pass
            time.sleep(max(0.0, began + (address + 1) * 2.0 / 60 - time.monotonic()))
        time.sleep(max(0.0, began + 4.5 - time.monotonic()))
        ended, why = host.end()
        clean += ended
        for link in links:
            link.close()
        print(f"exits: host {index + 1} of {rounds}, {len(links)} links open that never subscribed: {why}")
    met = clean == rounds
    print(f"exits: {clean} of {rounds} hosts ended cleanly (ASAN_OPTIONS={environment['ASAN_OPTIONS']!r}): "
          f"{'met' if met else 'NOT met'}")
    return met


def count_held(counted, count, reasons):
    """Adds the count of a line that tells lines held back ("N more ... since the last report: 3 for "r", ...") to
    counted, by reason; those it names no reason for (other reasons) go under ""."""
    for times, reason in re.findall(r'(\d+) for "([^"]*)"', reasons or ""):
        counted[reason] = counted.get(reason, 0) + int(times)
        count -= int(times)
    counted[""] = counted.get("", 0) + count


def refusals_counted(lines):
    """The refused connections the host's lines count, by refusal ("" for those whose line does not tell it):
    one for each first line, and the counts of the rest."""
    counted = {}
    for line in lines:
        text = line.strip().removeprefix("Trunnel:")
        first = re.fullmatch(r"connection refused: (.*)", text)
        if first:
            counted[first.group(1)] = counted.get(first.group(1), 0) + 1
        held = re.fullmatch(r"(\d+) more connections were refused since the last report(?:: (.*))?", text)
        if held:
            count_held(counted, int(held.group(1)), held.group(2))
    return counted


def closes_counted(lines):
    """The closed links the host's lines count, by reason where a line tells it ("" where it does not)."""
    counted = {}
    for line in lines:
        text = line.strip().removeprefix("Trunnel:")
        one = re.fullmatch(r"link \S+ closed: (.*?)(?: \(and (\d+) more links closed since the last report\))?", text)
        if one:
            counted[one.group(1)] = counted.get(one.group(1), 0) + 1
            counted[""] = counted.get("", 0) + int(one.group(2) or 0)
        held = re.fullmatch(r"(\d+) more links closed since the last report: (.*)", text)
        if held:
            count_held(counted, int(held.group(1)), held.group(2))
    return counted


def heldcounts(args):
    """A host of the probe's own, its report lines on, filled to its 64 places by subscribers from 64 addresses
    (each address holding one, no newcomer pushes one out), which keep their links alive. 20 more connections
    are refused: the host tells the first at once and the count of the rest within a further two seconds,
    though it stays full. Then 32 of the links close together and the host gets SIGTERM 0.1 s later: the lines
    it printed as it ended count each of those closes, and the 32 it closed as its server stopped, each under
    its reason. Met when the refusals counted are 20, all for the full host, within 3 s of the last while all
    64 stay open, and the closes counted after the 32 closed are those 32 "closed by the peer" and 32 "server
    stopped", and no other."""
    host = Host(args.host, environment=dict(os.environ, ZADAVU_NETWORK_REPORTS="1"))
    links = []
    stop = threading.Event()
    try:
        server = find_server(host.port)
        for index in range(64):
            link = Link(host.port, f"127.0.19.{index + 1}")
            link.send(subscribe(2000 + index, server))
            links.append(link)
        subscribed = sum(bool(link.wait_frame("JM", 10)) for link in links)

        def keep_alive():
            while not stop.wait(1.0):
                for index, link in enumerate(links):
                    link.send(frame(header("KA", 16, 2000 + index, server)))

        keeper = threading.Thread(target=keep_alive, daemon=True)
        keeper.start()
        refused = 0
        for index in range(20):
            try:
                newcomer = socket.create_connection(("127.0.0.1", host.port), timeout=5,
                                                    source_address=(f"127.0.20.{index + 1}", 0))
                refused += newcomer.recv(64) == b""  # closed without a hello
                newcomer.close()
            except OSError:
                pass
        last = time.monotonic()
        bound = 3.0
        while sum(refusals_counted(host.lines).values()) < refused and time.monotonic() < last + bound:
            time.sleep(0.02)
        within = time.monotonic() - last
        refusals = refusals_counted(host.lines)
        told = sum(refusals.values())
        full = refusals.get("64 links open already", 0)
        still_open = sum(not link.closed.is_set() for link in links)
        print(f"heldcounts: {subscribed} of 64 subscribed; {refused} of 20 newcomers refused, "
              f"{told} counted in the host's lines {within:.2f} s after the last ({full} for the full host), "
              f"{still_open} links open then")
        for line in host.matching("refused"):
            print(f"  {line.strip()}")
        before = closes_counted(host.lines)
        for link in links[:32]:
            link.close()
        time.sleep(0.1)
        stop.set()
        ended, why = host.end()
        keeper.join()
        closes = closes_counted(host.lines)
        after = {reason: times - before.get(reason, 0) for reason, times in closes.items()}
        by_peers = after.get("closed by the peer", 0)
        stopped = after.get("server stopped", 0)
        print(f"heldcounts: 32 links closed, SIGTERM 0.1 s later; {sum(after.values())} closes counted after "
              f"them ({', '.join(f'{times} for {reason!r}' for reason, times in after.items())}); the host {why}")
        for line in host.matching("closed"):
            print(f"  {line.strip()}")
        met = (ended and subscribed == 64 and refused == 20 and told == 20 and full == 20 and within <= bound
               and still_open == 64 and by_peers == 32 and stopped == 32 and sum(after.values()) == 64)
        print(f"heldcounts: {'met' if met else 'NOT met'}")
        return met
    finally:
        stop.set()
        if host.process.poll() is None:
            host.end()
        for link in links:
            link.close()


def newcomer_wait(args):
    """1 s is the goal; the short ctest form runs beside other work under the sanitizers, where it checks
    that newcomers are served at all (none were when the table locked them out), so it waits longer."""
    return 5.0 if args.quick else 1.0


def fullhouse(args, server):
    stop = threading.Event()
    slots = [(f"127.0.5.{a + 1}", a * 8 + i) for a in range(16) for i in range(8)]

    def hold():
        # Subscribed links that read what they are sent and keep themselves alive, as clients that stay do;
        # each taken again whenever the host closes it. Silent, every one would time out at once, and the
        # burst of them taking their places again would be what newcomers meet. One thread holds them all:
        # a thread per link (and its reader) cost the probe more CPU than the host it measures.
        selector = selectors.DefaultSelector()
        links = {}  # slot index: (link, when it last sent a keep-alive)
        looked = retaken = 0  # when the keep-alives, and the links to take again, were last looked at
        while not stop.is_set():
            # The links the host closed, every 25 ms at most: about the pace a thread per link took them again.
            if len(links) < len(slots) and time.monotonic() - retaken >= 0.025:
                retaken = time.monotonic()
                for index, (source, slot) in enumerate(slots):
                    if index in links or stop.is_set():
                        continue
                    try:
                        # Briefly: a connect the host's backlog holds up would stall every held link.
                        link = Link(args.port, source, read=False, connect_timeout=0.25)
                    except OSError:
                        continue
                    link.send(subscribe(1000 + slot, server))
                    link.sock.setblocking(False)
                    selector.register(link.sock, selectors.EVENT_READ, index)
                    links[index] = (link, time.monotonic())
            for key, _ in selector.select(timeout=0.1 if len(links) == len(slots) else 0.025):
                try:
                    open_ = bool(key.fileobj.recv(1 << 16))
                except BlockingIOError:
                    open_ = True
                except OSError:
                    open_ = False
                if not open_:
                    selector.unregister(key.fileobj)
                    links.pop(key.data)[0].close()
            now = time.monotonic()
            if now - looked < 0.1:
                continue
            looked = now
            for index, (link, kept) in list(links.items()):
                if now - kept >= 1:
                    link.send(frame(b""))
                    links[index] = (link, now)
        for link, _ in links.values():
            link.close()
        selector.close()

    holder = threading.Thread(target=hold, daemon=True)
    holder.start()
    time.sleep(3 if args.quick else 5)
    count = 30
    within = newcomer_wait(args)
    served = served_newcomers(args.port, server, [f"127.0.6.{i + 1}" for i in range(count)], within)
    stop.set()
    holder.join()
    met = served == count
    print(f"fullhouse: 16 addresses holding 8 subscribed links each; newcomers from other addresses served "
          f"within {within:g} s: {served}/{count}: {'met' if met else 'NOT met'}")
    return met


def discovery_query():
    return b"TZDG" + bytes([1, 3]) + struct.pack("<HQI", 0, 0x5150, 0) + bytes(5)


def discovery(args, server):
    query = discovery_query()
    flooders = []
    for _ in range(2048):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 0))
        sock.setblocking(False)
        flooders.append(sock)
    stop = threading.Event()
    sent = [0]

    def flood():
        # 9,500 a second, each port in turn.
        began = time.monotonic()
        while not stop.is_set():
            due = int((time.monotonic() - began) * 9500)
            while sent[0] < due:
                try:
                    flooders[sent[0] % len(flooders)].sendto(query, ("127.0.0.1", args.discovery_port))
                except OSError:
                    pass
                sent[0] += 1
            time.sleep(0.002)

    thread = threading.Thread(target=flood, daemon=True)
    thread.start()
    time.sleep(0.5)
    count = 5 if args.quick else 20
    answered = 0
    for _ in range(count):
        asker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        asker.bind(("127.0.0.2", 0))
        asker.settimeout(1.0)
        asked = time.monotonic()
        asker.sendto(query, ("127.0.0.1", args.discovery_port))
        try:
            while True:
                reply, _ = asker.recvfrom(2048)
                if reply[:4] == b"TZDG" and reply[5] == 1:
                    answered += 1
                    break
        except OSError:
            pass
        asker.close()
        time.sleep(max(0.0, asked + 1.05 - time.monotonic()))  # one answer an interval per address
    stop.set()
    thread.join()
    for sock in flooders:
        sock.close()
    goal = count - max(1, count // 20)
    met = answered >= goal
    print(f"discovery: {sent[0]} queries from 2,048 ports of 127.0.0.1; from 127.0.0.2 {answered}/{count} "
          f"answered; goal {goal}: {'met' if met else 'NOT met'}")
    return met


def pauses(args, server):
    """Counts the host's lines of pauses while 16 links flood it with messages of 60 KB that take it a while
    each, so that the delivery queue fills again and again."""
    before = args.host_lines("paused: delivery queue full")
    body = b'{"id":"Nothing","v":"' + b"x" * 60000 + b'"}'
    packet = message("JM", 31, server, body)
    stop = threading.Event()
    sent = [0]

    def flood(source):
        try:
            link = Link(args.port, source, read=False)
            link.sock.settimeout(0.5)
            while not stop.is_set():
                try:
                    link.sock.sendall(packet)
                    sent[0] += 1
                except socket.timeout:
                    continue
        except OSError:
            pass

    threads = [threading.Thread(target=flood, args=(f"127.0.7.{i // 8 + 1}",), daemon=True) for i in range(16)]
    for thread in threads:
        thread.start()
    time.sleep(args.seconds)
    stop.set()
    for thread in threads:
        thread.join()
    time.sleep(0.5)
    lines = args.host_lines("paused: delivery queue full") - before
    most = int(args.seconds) + 2
    met = lines <= most
    print(f"pauses: {sent[0]} messages of 60 KB from 16 links in {args.seconds} s; {lines} lines of pauses, at "
          f"most {most}: {'met' if met else 'NOT met'}")
    return met


def idspace(args, server):
    """Sender ids interleaved between 16 links from 2 addresses, round after round past the quarantine of
    departed ids (60 s): the ids a host hands out are not seen on the wire, so this watches its memory, which
    must stay flat as every departed id rests and comes back (the fake-clock tests check the ids)."""
    idle = settled(args.pid)
    peak = idle
    ids = 0
    end = time.monotonic() + args.seconds
    next_id = 1000
    while time.monotonic() < end:
        links = []
        for i in range(16):
            try:
                links.append(Link(args.port, f"127.0.8.{i % 2 + 1}", read=False))
            except OSError:
                pass
        for batch in range(16):
            for link in links:
                link.send(b"".join(frame(header("KA", 16, next_id + j, server)) for j in range(64)))
                next_id += 64
                ids += 64
        for link in links:
            try:
                link.sock.recv(8)
                link.sock.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            link.close()
        peak = max(peak, memory(args.pid)["VmRSS"])
    now = settled(args.pid)
    met = peak - idle <= 16
    print(f"idspace: {ids} sender ids interleaved between 16 links in {args.seconds:.0f} s; idle {idle} MB, peak "
          f"{peak} MB (+{peak - idle}), after {now} MB (+{now - idle}); goal +16 MB: {'met' if met else 'NOT met'}")
    return met


def inflating_state(kind):
    """A client's "Synchronize" within its bounds (8 MiB, 640,000 elements) that costs much to read: one
    long text under "values", 600,000 children that name nothing, 600,000 zeros in an array, or 600,000
    values that name no parameter; "none" sends nothing (the floor: how long the pinger waits anyway).
    Answers the deflated body."""
    head = b'{"id":"Synchronize",'
    if kind == "none":
        return b""
    if kind == "text":
        text = head + b'"values":{"x":"' + b"A" * ((8 << 20) - 64) + b'"}}'
    elif kind == "objects":
        text = head + b'"children":{' + b",".join(b'"c%d":{}' % i for i in range(600000)) + b"}}"
    elif kind == "zeros":
        text = head + b'"v":[0' + b",0" * 599999 + b"]}"
    else:
        text = head + b'"values":{' + b",".join(b'"p%d":0' % i for i in range(600000)) + b"}}"
    return zlib.compress(text, 9)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class Pinger:
    """A subscribed client from another address asking a file request as soon as the last was answered:
    its longest wait is how long the host's main thread was held."""

    def __init__(self, port, server, sender=9, source="127.0.0.5"):
        self.link = Link(port, source)
        self.link.greeted.wait(5)
        self.link.send(subscribe(sender, server))
        self.link.wait_frame("JM", 10) or self.link.wait_frame("ZM", 10)
        self.server, self.sender = server, sender
        self.waits = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        word = 0
        while not self.stop.is_set():
            word += 1
            began = time.monotonic()
            self.link.send(file_request(self.sender, self.server, word))
            got = self.link.wait_frame("FD", 5.0)
            self.waits.append((began, ((got[0] if got else time.monotonic()) - began) * 1000))

    def longest(self, since):
        return max((wait for began, wait in self.waits if began + wait / 1000 >= since), default=0)

    def finish(self):
        self.stop.set()
        self.thread.join()
        self.link.close()


def decoding(args, server):
    """Per kind of message: how long one holds the host's main thread (median of three) and what it costs at
    its peak (the first of them); then a flood of it for args.seconds from one link with another client's echo p99, and how long
    the host stays busy after the flood stops."""
    kinds = args.kinds.split(",")
    sender = Link(args.port)
    sender.greeted.wait(5)
    sender.send(subscribe(11, server))
    sender.wait_frame("JM", 10)
    met = True
    for kind in kinds:
        body = inflating_state(kind)
        packet = message("ZM", 11, server, body) if body else b""
        holds, peaks = [], []
        for _ in range(3):
            idle = settled(args.pid, 1.5)
            pinger = Pinger(args.port, server)
            time.sleep(0.3)
            sent = time.monotonic()
            if packet:
                sender.send(packet)
            peak = idle
            while time.monotonic() < sent + 1.5:
                peak = max(peak, memory(args.pid)["VmRSS"])
                time.sleep(0.002)
            pinger.finish()
            holds.append(pinger.longest(sent))
            peaks.append(peak - idle)
        # The first run's peak: later runs may reuse what the allocator kept from the first.
        hold, cost = statistics.median(holds), peaks[0]
        settled(args.pid, 1.5)
        echo = Echo(args.port, server)
        end = time.monotonic() + args.seconds
        flood = 0
        while time.monotonic() < end:
            if packet:
                sender.send(packet)
                flood += 1
            time.sleep(0.001)
        stopped = time.monotonic()
        busy_until = stopped
        ticks, at = cpu_ticks(args.pid), stopped
        while time.monotonic() < stopped + 3:
            time.sleep(0.1)
            now_ticks, now = cpu_ticks(args.pid), time.monotonic()
            # Busy: more than a tenth of a core over the last tenth of a second (ticks of 10 ms).
            if (now_ticks - ticks) / 100 > 0.1 * (now - at):
                busy_until = now
            ticks, at = now_ticks, now
        times = sorted(echo.times) or [0]
        p99 = percentile(times, 0.99)
        lost = echo.lost
        echo.finish()
        ok = hold <= 50 and cost <= 16 and p99 <= 50 and lost == 0 and busy_until - stopped <= 1
        met = met and ok
        print(f"decoding {kind}: {len(packet)} bytes deflated; one holds the main thread {hold:.0f} ms (runs "
              f"{', '.join(f'{h:.0f}' for h in holds)}), +{cost} MB at its peak (first run; runs {', '.join(f'+{p}' for p in peaks)}); a flood of {flood} in "
              f"{args.seconds:g} s: another client's echo p99 {p99:.1f} ms, worst {times[-1]:.1f} ms, {lost} lost; "
              f"busy {busy_until - stopped:.1f} s after; goals 50 ms, +16 MB, p99 50 ms, idle within 1 s: "
              f"{'met' if ok else 'NOT met'}")
    sender.close()
    return met


# What a sanitizer writes when it finds a fault (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer,
# ThreadSanitizer).
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer",
                     "SUMMARY: UndefinedBehaviorSanitizer")


def ended_cleanly(code, lines):
    """Whether a host ended with exit code 0 and no sanitizer report among its lines of output, and in words."""
    report = next((line.strip() for line in list(lines) if any(mark in line for mark in SANITIZER_REPORTS)), None)
    if code == 0 and report is None:
        return True, "ended with exit code 0"
    return False, f"the host ended with exit code {code}" + (f" and reported: {report}" if report else "")


class Host:
    """A zadavu-demohost of this probe's own, its output (the error output with it) kept and counted."""

    def __init__(self, path, extra=(), environment=None):
        self.process = subprocess.Popen([path, "--listen", "127.0.0.1", "--discovery-port", "0", *extra],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        env=environment)
        self.lines = []
        self.port = self.discovery_port = None
        for line in self.process.stdout:
            self.lines.append(line)
            if " on TCP " in line:
                self.port = int(line.rsplit(":", 1)[1])
            if "discovery on UDP port" in line:
                self.discovery_port = int(line.split()[-1])
            if self.port and self.discovery_port:
                break
        if not self.port:
            self.process.kill()
            raise SystemExit(f"{path} did not start (exit code {self.process.wait()})")
        self.arrived = []  # when each line after the start was read (time.monotonic())

        def read():
            for line in self.process.stdout:
                self.arrived.append((time.monotonic(), line))
                self.lines.append(line)

        self.reader = threading.Thread(target=read, daemon=True)
        self.reader.start()

    def count(self, text):
        return sum(text in line for line in list(self.lines))

    def matching(self, text):
        return [line for line in list(self.lines) if text in line]

    def first_time(self, text):
        """When the first line holding text was read (time.monotonic()), or None."""
        return next((at for at, line in list(self.arrived) if text in line), None)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()

    def end(self):
        """Stops the host and answers whether it ended cleanly (ended_cleanly), once all it wrote is read."""
        code = self.stop()
        self.reader.join(timeout=20)
        return ended_cleanly(code, self.lines)


def main():
    scenarios = ["lockout", "bomb", "stall", "idburn", "churn", "partial", "fullhouse", "discovery", "pauses",
                 "idspace", "decoding", "idlers", "halfsent", "droplines", "resume", "nonreaders", "exits",
                 "heldcounts"]
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=scenarios)
    parser.add_argument("--port", type=int)
    parser.add_argument("--pid", type=int)
    parser.add_argument("--discovery-port", type=int)
    parser.add_argument("--host", help="a zadavu-demohost to start, probe and end")
    parser.add_argument("--check", action="store_true", help="the exit code says whether the goal was met")
    parser.add_argument("--quick", action="store_true", help="short enough for ctest")
    parser.add_argument("--seconds", type=float, help="how long a scenario runs (10 s; nonreaders 35 s)")
    parser.add_argument("--after", type=float, help="churn, nonreaders: how long memory is watched after (10 s; "
                                                    "nonreaders 20 s)")
    parser.add_argument("--name", default="Synchronize", help="the bomb's message name")
    parser.add_argument("--endpoints", type=int, default=64, help="subscribers on each stalled link")
    parser.add_argument("--path", default="transport/tempo", help="the parameter the stall's load changes")
    parser.add_argument("--kinds", default="text,objects,zeros,values", help="decoding: the kinds of state sent")
    parser.add_argument("--pause", type=float, default=10, help="resume: seconds the reader reads nothing")
    parser.add_argument("--pauses", type=int, default=2, help="resume: how many pauses")
    parser.add_argument("--rounds", type=int, default=40, help="exits: how many hosts are ended")
    args = parser.parse_args()
    longer = args.scenario == "nonreaders"
    args.seconds = args.seconds if args.seconds is not None else 35 if longer else 10
    args.after = args.after if args.after is not None else 20 if longer else 10
    sys.stdout.reconfigure(line_buffering=True)
    if args.scenario in ("exits", "heldcounts"):
        if not args.host:
            parser.error(f"{args.scenario} starts its own hosts: --host")
        met = globals()[args.scenario](args)
        return 0 if (met or not args.check) else 1
    host = None
    if args.host:
        environment = None
        # The scenarios that count the host's report lines need them printed.
        if args.scenario in ("nonreaders", "pauses", "droplines"):
            environment = dict(os.environ, ZADAVU_NETWORK_REPORTS="1")
        host = Host(args.host, environment=environment)
        args.port, args.pid, args.discovery_port = host.port, host.process.pid, host.discovery_port
        args.host_lines = host.count
        args.host_report = host.matching
        args.host_line_time = host.first_time
        if args.quick:
            args.seconds = min(args.seconds, 4)
            args.after = min(args.after, 4)
            args.pause = min(args.pause, 6)
            args.pauses = 1
    elif args.port is None or args.pid is None:
        parser.error("--port and --pid, or --host")
    else:
        args.host_lines = lambda text: 0
        args.host_report = lambda text: []
        args.host_line_time = lambda text: None
    clean = True
    try:
        met = globals()[args.scenario](args, find_server(args.port))
    finally:
        if host:
            clean, why = host.end()
            if not clean:
                print(why)
    if not clean:
        return 1
    return 0 if (met is not False or not args.check) else 1


if __name__ == "__main__":
    sys.exit(main())
