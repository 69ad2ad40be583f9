#!/usr/bin/env python3
"""Another client's echo p99 while 16 links subscribe and stop reading, against a release zadavu-demohost.

Each round starts a fresh host on 127.0.0.1 (an ephemeral port, discovery on a port of its own), plays
peer_probe.py's stall scenario against it (16 links of 64 subscribers each that stop reading, a client
changing a value all the time (50 changes every 10 ms or so), and another client timing a file request's answer every
100 ms), then stops the host with SIGTERM. Prints each round's figures with the load average at its start
and end and when the echoes over the goal were asked, then the median of the rounds' p99s and the p99 of
all rounds' echoes together (an echo lost for its 2 s counts as 2,000 ms); the goal is 100 ms.

    make release   # or: cmake --build build/release --target zadavu-demohost
    nice -n -5 python3 tools/peerprobe/stall_p99.py [--rounds 5] [--seconds 30] [--host PATH]

Exit code 0 when the pooled p99 meets the goal and every host ended cleanly (exit code 0, no sanitizer
report), 1 when not, 2 when a host did not start."""
import argparse
import os
import pathlib
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import peer_probe  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
GOAL_MS = 100.0
LOST_MS = 2000.0  # the echo's own time-out


def load():
    return "/".join(f"{value:.1f}" for value in os.getloadavg())


def start_host(path, extra=()):
    host = subprocess.Popen([str(path), "--listen", "127.0.0.1", "--discovery-port", "0", *extra],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    host.lines = []
    port = None
    for line in host.stdout:
        host.lines.append(line)
        if " on TCP " in line:
            port = int(line.rsplit(":", 1)[1])
            break
    if port is None:
        host.kill()
        host.wait()
        raise SystemExit(f"{path} did not start (exit code {host.returncode})")
    # Whatever else the host prints is read, so that it never blocks on a full pipe, and kept for its end.
    host.reader = threading.Thread(target=lambda: [host.lines.append(line) for line in host.stdout], daemon=True)
    host.reader.start()
    return host, port


def stop_host(host):
    """Ends the host with SIGTERM; answers whether it ended cleanly (exit code 0 and no sanitizer report),
    and prints why not."""
    host.send_signal(signal.SIGTERM)
    try:
        code = host.wait(timeout=10)
    except subprocess.TimeoutExpired:
        host.kill()
        code = host.wait()
    host.reader.join(timeout=10)
    clean, why = peer_probe.ended_cleanly(code, host.lines)
    if not clean:
        print(why, flush=True)
    return clean


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default=str(ROOT / "build/release/app/shell/demohost/zadavu-demohost"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=30, help="of each round's stall")
    parser.add_argument("--endpoints", type=int, default=64, help="subscribers on each stalled link")
    parser.add_argument("--path", default="transport/tempo", help="the parameter the load changes")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # each round as it ends, into a file too
    if not os.access(args.host, os.X_OK):
        print(f"no host program at {args.host}: build it with 'make release'", file=sys.stderr)
        return 2

    rounds = []
    pooled = []
    clean = True
    for index in range(args.rounds):
        started = load()
        host, port = start_host(args.host)
        try:
            probe = argparse.Namespace(port=port, pid=host.pid, seconds=args.seconds,
                                       endpoints=args.endpoints, path=args.path)
            echo, peak = peer_probe.stall(probe, peer_probe.find_server(port))
        finally:
            clean = stop_host(host) and clean
        times, lost = sorted(echo.times), echo.lost
        slow = [f"{at:.1f}" for at, took in zip(echo.at, echo.times) if took > GOAL_MS]
        pooled += times + [LOST_MS] * lost
        p99 = peer_probe.percentile(sorted(times + [LOST_MS] * lost), 0.99)
        rounds.append(p99)
        print(f"round {index + 1}: echo p99 {p99:.1f} ms (n={len(times)}, lost={lost}, median "
              f"{statistics.median(times or [0]):.1f} ms, worst {max(times or [0]):.1f} ms), host peak VmRSS "
              f"{peak} MB; load {started} at its start, {load()} at its end; echoes over {GOAL_MS:.0f} ms asked "
              f"at {', '.join(slow) or 'none'} s", flush=True)

    pooled.sort()
    p99 = peer_probe.percentile(pooled, 0.99)
    print(f"echo p99 with 16 stalled links: median of {len(rounds)} rounds {statistics.median(rounds):.1f} ms "
          f"(each: {', '.join(f'{value:.1f}' for value in rounds)}); all {len(pooled)} echoes {p99:.1f} ms; "
          f"goal <= {GOAL_MS:.0f} ms: {'met' if p99 <= GOAL_MS else 'NOT met'}")
    if not clean:
        print("a host did not end cleanly")
    return 0 if p99 <= GOAL_MS and clean else 1


if __name__ == "__main__":
    sys.exit(main())
