#!/usr/bin/env python3
"""The tracking console at network scale: N networked sites, each its own site server on its
own simulated line, the DF units' automatic output giving 2 bearings a second per site.

Starts the real programs (dfsim serving N lines, N AzimarkServer processes on loopback, each
with its own home and TCP port, and Azimark --run headless on a home listing the N sites),
lets them settle, then measures over a window: the console's CPU time per bearing (from
/proc/<pid>/stat, bearings counted in the bearing log), its thread count, its resident memory
over time (least-squares slope) and each site's bearings against the units' schedule.

    bench/scale/run.py --build build-rel [--base base-build] [--sites 50,100,300]
                       [--settle 20] [--seconds 120]

--base names a second build (an older tree) measured in the same run, side by side.
See README.md here for what the figures mean.
"""
import argparse
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PERIOD_S = 0.5          # updateRateCode 5: one bearing every 500 ms
TX_LAT, TX_LON = 47.5, -122.3
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def scenario(n):
    lines = []
    for i in range(n):
        # Units on a ring of 20..40 km round the transmitter, all in its hearing.
        a = 2 * math.pi * i / n
        r = 0.2 + 0.2 * ((i * 7) % 11) / 10
        lines.append(
            '{"name": "s%03d", "baud": 2400, "units": [{"name": "S%03d", "address": 6, '
            '"lat": %.5f, "lon": %.5f, "model": "H4700B", "firmware": "4.23", '
            '"noiseDeg": 1.5, "autoOutput": true, "updateRateCode": 5, '
            '"receiver": {"type": "IC-R8500", "address": "0x4A", "frequencyMHz": 145.5, '
            '"mode": "FM"}}]}' % (i, i, TX_LAT + r * math.cos(a), TX_LON + r * 1.5 * math.sin(a)))
    return ('{"seed": 7, "transmitters": [{"name": "TX", "lat": %f, "lon": %f, '
            '"frequencyMHz": 145.5, "bandwidthKHz": 16, "s9DistanceKm": 200, '
            '"duty": {"periodS": 30, "on": 1.0}}], "lines": [%s]}' % (TX_LAT, TX_LON, ",\n".join(lines)))


def dms(value, pos, neg, width):
    h = pos if value >= 0 else neg
    v = abs(value)
    d = int(v)
    m = int((v - d) * 60)
    s = (v - d - m / 60) * 3600
    return "%s%0*d\xb0 %02d' %04.1f\"" % (h, width, d, m, s)


def console_ini(n, ports):
    out = ["[SITES]", "NUMSITE=%d" % n]
    for i in range(n):
        k = i + 1
        a = 2 * math.pi * i / n
        r = 0.2 + 0.2 * ((i * 7) % 11) / 10
        lat, lon = TX_LAT + r * math.cos(a), TX_LON + r * 1.5 * math.sin(a)
        out += ["NAME%d=S%03d" % (k, i), "ENABLED%d=1" % k,
                "LATITUDE%d=%s" % (k, dms(lat, "N", "S", 2)),
                "LONGITUDE%d=%s" % (k, dms(lon, "E ", "W ", 3)),
                "DFADDR%d=06" % k, "RCVADDR%d=4A" % k, "RXTYPE%d=1" % k,
                "SITECOLOR%d=%d" % (k, (i * 2654435761) & 0xFFFFFF), "LINEWIDTH%d=1" % k,
                "IPENABLED%d=1" % k, "IPADDR%d=127.0.0.1" % k, "IPPORT%d=%d" % (k, ports[i])]
    out += ["[CHANNELS]", "NUMCHANNELS=1", "SELECTED=0", "NAME1=TX", "FREQUENCY1=145.5",
            "ANTENNA1=0", "ENABLED1=1", "[COM]", "COMPORT=0", "DELAY=0",
            "[VIEW]", "BEARING=1", "ESTPOS=1", "ELLIPSE=1", "LOGGING=1"]
    return ("\r\n".join(out) + "\r\n").encode("cp1252")


def wait_for(pred, seconds, what, procs=()):
    end = time.time() + seconds
    while time.time() < end:
        if pred():
            return
        for p in procs:
            if p.poll() is not None:
                raise RuntimeError("%s: a program ended (rc %s)" % (what, p.returncode))
        time.sleep(0.2)
    raise RuntimeError("timed out waiting for " + what)


def free_ports(first, n):
    """The first n TCP ports from `first` on that nobody holds on loopback now: on a shared
    machine another program's outgoing connections take ports of that range too."""
    ports, port = [], first
    while len(ports) < n:
        if port > 65535:
            raise RuntimeError("no %d free ports from %d on" % (n, first))
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                ports.append(port)
            except OSError:
                pass
        port += 1
    return ports


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12]), int(fields[21]) * PAGE  # utime+stime, rss


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def bearing_lines(home):
    """Bearings per site in the console's bearing log(s), with the second each was logged."""
    per_site = {}
    logdir = os.path.join(home, "log")
    for name in os.listdir(logdir) if os.path.isdir(logdir) else []:
        path = os.path.join(logdir, name)
        if not name.endswith(".log") or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            for line in f:
                parts = line.rstrip(b"\r\n").split(b"\t")
                if len(parts) >= 7 and re.fullmatch(rb"S\d{3}", parts[2]):
                    per_site.setdefault(parts[2].decode(), []).append(parts[0])
    return per_site


def slope(samples):
    if len(samples) < 2:
        return 0.0
    t0 = samples[0][0]
    xs = [t - t0 for t, _ in samples]
    ys = [v for _, v in samples]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else 0.0


def run_case(bindir, n, settle, seconds, port0, keep):
    work = tempfile.mkdtemp(prefix="dfscale.", dir="/var/tmp")
    procs = []
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    try:
        os.makedirs(os.path.join(work, "lines"))
        with open(os.path.join(work, "scenario.json"), "w") as f:
            f.write(scenario(n))
        simlog = open(os.path.join(work, "dfsim.log"), "w")
        sim = subprocess.Popen([os.path.join(bindir, "dfsim"), "--link",
                                os.path.join(work, "lines"), os.path.join(work, "scenario.json")],
                               stdout=simlog, stderr=subprocess.STDOUT, env=env)
        procs.append(sim)
        wait_for(lambda: "ready" in open(os.path.join(work, "dfsim.log")).read(), 60,
                 "dfsim", [sim])
        ports = free_ports(port0, n)
        servers = []
        for i in range(n):
            home = os.path.join(work, "srv%03d" % i)
            os.makedirs(home)
            with open(os.path.join(home, "AzimarkServer.ini"), "wb") as f:
                f.write(("[COM]\r\nPORT=0\r\n[IP]\r\nPORT=%d\r\nMAX=2\r\nRUNS=1\r\n"
                         "LISTEN=127.0.0.1\r\n[RX]\r\nADDR=75\r\n[DF]\r\nADDR=5\r\n" %
                         ports[i]).encode())
            e = dict(env, DFSUITE_PORTS="COM1=" + os.path.join(work, "lines", "s%03d" % i))
            out = open(os.path.join(home, "out"), "w")
            p = subprocess.Popen([os.path.join(bindir, "AzimarkServer"), "--home", home],
                                 stdout=out, stderr=subprocess.STDOUT, env=e)
            procs.append(p)
            servers.append((p, os.path.join(home, "out"), ports[i]))
        for p, out, port in servers:
            wait_for(lambda: re.search(r"serving .* on TCP port %d\b" % port, open(out).read()),
                     120, "server on %d" % port, [p])
        chome = os.path.join(work, "console")
        os.makedirs(chome)
        with open(os.path.join(chome, "Azimark.INI"), "wb") as f:
            f.write(console_ini(n, ports))
        cout = open(os.path.join(work, "console.out"), "w")
        con = subprocess.Popen([os.path.join(bindir, "Azimark"), "--home", chome, "--run"],
                               stdout=cout, stderr=subprocess.STDOUT, env=env)
        procs.append(con)
        time.sleep(settle)
        if con.poll() is not None:
            raise RuntimeError("the console ended (rc %s)" % con.returncode)
        before = bearing_lines(chome)
        t0 = time.time()
        c0, _ = cpu_ticks(con.pid)
        rss, thr = [], []
        while time.time() - t0 < seconds:
            time.sleep(min(5, seconds - (time.time() - t0)) if seconds > 0 else 0)
            now = time.time()
            _, r = cpu_ticks(con.pid)
            rss.append((now, r))
            thr.append(threads(con.pid))
        c1, _ = cpu_ticks(con.pid)
        t1 = time.time()
        after = bearing_lines(chome)
        window = t1 - t0
        counts = {s: len(after.get(s, [])) - len(before.get(s, [])) for s in
                  ["S%03d" % i for i in range(n)]}
        total = sum(counts.values())
        expected = window / PERIOD_S
        # A site is on schedule when it lost at most one poll interval's worth of bearings
        # (the second-resolution log puts one bearing either side of the window's edges).
        late = sorted(s for s, c in counts.items() if c < expected - 3)
        cpu_s = (c1 - c0) / CLK_TCK
        return {
            "n": n, "window": window, "bearings": total, "expected": expected * n,
            "cpu_pct": 100 * cpu_s / window,
            "ms_per_bearing": 1000 * cpu_s / total if total else float("nan"),
            "threads": max(thr) if thr else threads(con.pid),
            "rss_start": rss[0][1] / 2**20, "rss_end": rss[-1][1] / 2**20,
            "rss_slope": slope([(t, v / 2**20) for t, v in rss]) * 60,
            "late": late, "min_site": min(counts.values()) if counts else 0,
            "work": work,
        }
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(procs):
            try:
                p.wait(20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def stop(signum, _frame):
    # SIGTERM or SIGINT (also when started in the background): the programs are stopped and
    # the work folder removed by run_case's cleanup.
    raise SystemExit(128 + signum)


def main():
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build tree to measure (has bin/)")
    ap.add_argument("--base", help="a second build tree measured in the same run")
    ap.add_argument("--sites", default="50,100,300", help="comma-separated site counts")
    ap.add_argument("--settle", type=float, default=20, help="seconds before the window")
    ap.add_argument("--seconds", type=float, default=120, help="the measuring window")
    ap.add_argument("--port", type=int, default=21000, help="first TCP port of the servers")
    ap.add_argument("--keep", action="store_true", help="keep the work folders")
    a = ap.parse_args()
    builds = [("this", a.build)] + ([("base", a.base)] if a.base else [])
    rows = []
    for n in [int(x) for x in a.sites.split(",")]:
        for label, b in builds:
            print("# %s build, %d sites ..." % (label, n), file=sys.stderr, flush=True)
            try:
                r = run_case(os.path.join(b, "bin"), n, a.settle, a.seconds, a.port, a.keep)
            except (RuntimeError, OSError) as e:
                print("# %s, %d sites: %s" % (label, n, e), file=sys.stderr)
                continue
            r["label"] = label
            rows.append(r)
            print("%-5s %4d sites: %6.1f%% CPU  %.3f ms/bearing  %d bearings (%.0f due)  "
                  "%d threads  RSS %.1f -> %.1f MiB (%+.2f MiB/min)  late sites %d (fewest %d)"
                  % (label, n, r["cpu_pct"], r["ms_per_bearing"], r["bearings"], r["expected"],
                     r["threads"], r["rss_start"], r["rss_end"], r["rss_slope"], len(r["late"]),
                     r["min_site"]), flush=True)
    return 0 if rows else 1


if __name__ == "__main__":
    sys.exit(main())
