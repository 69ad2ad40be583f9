#!/usr/bin/env python3
"""A hostile peer of the wire protocol, for measuring a running zadavu-demohost on 127.0.0.1: each scenario
prints the host's memory (VmRSS, VmHWM) and a well-behaved client's echo times while it runs.

    peer_probe.py --port PORT --pid PID SCENARIO [--seconds N]

Scenarios: lockout (links that never subscribe, then newcomers from another address), bomb (a subscriber
floods small deflated messages that inflate to ten million numbers), stall (links of many subscribers each that
stop reading while another client changes a value all the time), idburn (links that each bring many endpoint ids and leave)."""
import argparse
import json
import socket
import statistics
import struct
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

    def __init__(self, port, source="127.0.0.1", read=True):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["lockout", "bomb", "stall", "idburn"])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--name", default="Synchronize", help="the bomb's message name")
    parser.add_argument("--endpoints", type=int, default=64, help="subscribers on each stalled link")
    parser.add_argument("--path", default="transport/tempo", help="the parameter the stall's load changes")
    args = parser.parse_args()
    server = find_server(args.port)
    globals()[args.scenario](args, server)


if __name__ == "__main__":
    main()
