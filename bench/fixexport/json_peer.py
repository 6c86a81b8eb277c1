#!/usr/bin/env python3
"""The peer of the GeoJSON writer: CPython's json module writing a document of the same shape.

    json_peer.py FILE.geojson OUT

Reads the export (not timed), then times json.dumps of the whole document, compact as ours, and
the write of its bytes; prints the times in milliseconds (wall and processor) and the size, as JSON."""
import json
import sys
import time

with open(sys.argv[1], "rb") as f:
    doc = json.load(f)
t0 = time.perf_counter()
c0 = time.process_time()
text = json.dumps(doc, separators=(",", ":"), ensure_ascii=False)
t1 = time.perf_counter()
c1 = time.process_time()
data = text.encode("utf-8")
with open(sys.argv[2], "wb") as f:
    f.write(data)
t2 = time.perf_counter()
print(json.dumps({"dumps_ms": (t1 - t0) * 1000, "dumps_cpu_ms": (c1 - c0) * 1000, "write_ms": (t2 - t1) * 1000, "bytes": len(data)}))
