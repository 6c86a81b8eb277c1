#!/usr/bin/env python3
"""Independent reader of the export files: checks the structure each format requires and
prints a summary as JSON (bearings, fixes, rejected, sites). Exit status 1 with the reason on
standard error when the file breaks its format.

    check_exports.py kml|geojson|csv|cot FILE
"""
import csv
import json
import sys
import xml.etree.ElementTree as ET
from datetime import datetime

KML = "{http://www.opengis.net/kml/2.2}"
GX = "{http://www.google.com/kml/ext/2.2}"


class Bad(Exception):
    pass


def need(cond, why):
    if not cond:
        raise Bad(why)


def iso_time(text):
    need(text.endswith("Z"), "time not in UTC: %r" % text)
    datetime.strptime(text[:-1], "%Y-%m-%dT%H:%M:%S.%f")


def position(lon, lat):
    need(-180 <= lon <= 180 and -90 <= lat <= 90, "position out of range: %r %r" % (lon, lat))


def ring_area(points):
    # Shoelace on longitude / latitude: positive for counter-clockwise.
    return sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(points, points[1:])) / 2


def check_ring(points):
    need(len(points) >= 4, "ring of fewer than four positions")
    need(points[0] == points[-1], "ring not closed")
    need(ring_area(points) > 0, "outer ring not counter-clockwise")


def kml_coordinates(text):
    points = []
    for tup in text.split():
        parts = [float(v) for v in tup.split(",")]
        need(len(parts) in (2, 3), "coordinate tuple %r" % tup)
        position(parts[0], parts[1])
        points.append((parts[0], parts[1]))
    need(points, "empty coordinates")
    return points


def check_kml(path):
    root = ET.parse(path).getroot()
    need(root.tag == KML + "kml", "root is not kml in the KML 2.2 namespace")
    docs = root.findall(KML + "Document")
    need(len(docs) == 1, "one Document expected")
    styles = {s.get("id") for s in docs[0].findall(KML + "Style")}
    summary = {"bearings": 0, "fixes": 0, "rejected": 0, "sites": [], "fix_used": [],
               "fix_rejected": [], "tracks": [], "track_points": 0}
    geometries = {"Point", "LineString", "LinearRing", "Polygon", "MultiGeometry", "Model"}
    for pm in docs[0].iter(KML + "Placemark"):
        geoms = [c for c in pm if c.tag[len(KML):] in geometries]
        track = pm.find(GX + "Track")
        if track is not None:
            need(not geoms, "a track Placemark holds one geometry")
            span = pm.find(KML + "TimeSpan")
            need(span is not None, "a track without its TimeSpan")
            iso_time(span.findtext(KML + "begin"))
            iso_time(span.findtext(KML + "end"))
            whens = [w.text for w in track.findall(KML + "when")]
            coords = [c.text.split() for c in track.findall(GX + "coord")]
            need(len(whens) == len(coords) >= 2, "a gx:Track of a time per position")
            for w in whens:
                iso_time(w)
            need(whens == sorted(whens), "track times out of order")
            for c in coords:
                need(len(c) == 3, "gx:coord %r" % c)
                position(float(c[0]), float(c[1]))
            data = {d.get("name"): d.findtext(KML + "value") or "" for d in pm.iter(KML + "Data")}
            summary["tracks"].append(int(data["track"]))
            summary["track_points"] += len(whens)
            continue
        need(len(geoms) == 1, "a Placemark holds one geometry")
        when = pm.find(KML + "TimeStamp/" + KML + "when")
        need(when is not None, "Placemark without a TimeStamp")
        iso_time(when.text)
        style = pm.findtext(KML + "styleUrl")
        need(style and style[0] == "#" and style[1:] in styles, "unknown style %r" % style)
        data, lists = {}, {}
        for d in pm.iter(KML + "Data"):
            value = d.findtext(KML + "value") or ""
            data[d.get("name")] = value
            lists.setdefault(d.get("name"), []).append(value)
        g = geoms[0]
        if g.tag == KML + "LineString":
            pts = kml_coordinates(g.findtext(KML + "coordinates"))
            need(len(pts) >= 2, "a line of fewer than two positions")
            summary["bearings"] += 1
            summary["rejected"] += data.get("rejected") == "true"
            summary["sites"].append(data["site"])
        else:
            need(g.tag == KML + "MultiGeometry", "a fix is a MultiGeometry")
            point = g.find(KML + "Point")
            need(point is not None, "a fix without its Point")
            need(len(kml_coordinates(point.findtext(KML + "coordinates"))) == 1, "Point")
            ring = g.find(KML + "Polygon/" + KML + "outerBoundaryIs/" + KML + "LinearRing")
            need(ring is not None, "a fix without its ellipse ring")
            check_ring(kml_coordinates(ring.findtext(KML + "coordinates")))
            float(data["semi_major_m"])
            summary["fixes"] += 1
            summary["fix_used"].append(lists.get("used", []))
            summary["fix_rejected"].append(lists.get("rejected", []))
    return summary


def check_geojson(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    need(doc.get("type") == "FeatureCollection", "not a FeatureCollection")
    summary = {"bearings": 0, "fixes": 0, "rejected": 0, "sites": [], "fix_used": [],
               "fix_rejected": [], "tracks": [], "track_points": 0}
    for feat in doc["features"]:
        need(feat.get("type") == "Feature", "member is not a Feature")
        g, p = feat["geometry"], feat["properties"]
        iso_time(p["time"])
        kind = p["kind"]
        if kind == "bearing":
            need(g["type"] == "LineString", "a bearing is a LineString")
            need(len(g["coordinates"]) >= 2, "a line of fewer than two positions")
            for lon, lat in g["coordinates"]:
                position(lon, lat)
            need(isinstance(p["bearing"], int) and 0 <= p["bearing"] <= 359, "bearing")
            need(isinstance(p["rejected"], bool), "a bearing's rejected is true or false")
            summary["bearings"] += 1
            summary["rejected"] += bool(p["rejected"])
            summary["sites"].append(p["site"])
        elif kind == "fix":
            need(g["type"] == "Point", "a fix is a Point")
            position(*g["coordinates"])
            need(p["semi_major_m"] >= p["semi_minor_m"] >= 0, "semi-axes")
            need(0 <= p["major_azimuth_deg"] < 180, "major axis azimuth")
            for key in ("used", "rejectedSites"):
                need(isinstance(p[key], list) and all(isinstance(n, str) for n in p[key]),
                     "%s is a list of names" % key)
            need("rejected" not in p, "a fix's rejected sites are rejectedSites")
            summary["fixes"] += 1
            summary["fix_used"].append(p["used"])
            summary["fix_rejected"].append(p["rejectedSites"])
        elif kind == "track":
            need(g["type"] == "LineString", "a track is a LineString")
            n = len(g["coordinates"])
            need(n >= 2, "a track of fewer than two positions")
            for lon, lat in g["coordinates"]:
                position(lon, lat)
            for key in ("times", "course_deg", "speed_kmh"):
                need(len(p[key]) == n, "%s: one entry per position" % key)
            for t in p["times"]:
                iso_time(t)
            need(p["times"] == sorted(p["times"]) and p["times"][0] == p["time"], "track times")
            summary["tracks"].append(p["track"])
            summary["track_points"] += n
        else:
            need(kind == "ellipse" and g["type"] == "Polygon", "an ellipse is a Polygon")
            need(len(g["coordinates"]) == 1, "an ellipse has one ring")
            check_ring([tuple(pt) for pt in g["coordinates"][0]])
    return summary


def check_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f))
    summary = {"bearings": 0, "fixes": 0, "rejected": 0, "sites": [], "fix_used": [],
               "fix_rejected": [], "tracks": [], "track_points": 0}
    for r in rows:
        iso_time(r["time"])
        position(float(r["longitude"]), float(r["latitude"]))
        if r["kind"] == "bearing":
            summary["bearings"] += 1
            summary["rejected"] += r["rejected"] == "1"
            summary["sites"].append(r["site"])
        elif r["kind"] == "track":
            need(0 <= int(r["bearing"]) <= 359, "track course")
            float(r["speed_kmh"])
            if int(r["track"]) not in summary["tracks"]:
                summary["tracks"].append(int(r["track"]))
            summary["track_points"] += 1
        else:
            need(r["kind"] == "fix", "kind %r" % r["kind"])
            need(float(r["semi_major_m"]) >= float(r["semi_minor_m"]), "semi-axes")
            lists = [json.loads(r["used"]), json.loads(r["rejected"])]
            for names in lists:
                need(isinstance(names, list) and all(isinstance(n, str) for n in names),
                     "a list of names")
            summary["fixes"] += 1
            summary["fix_used"].append(lists[0])
            summary["fix_rejected"].append(lists[1])
    return summary


def check_cot(path):
    ev = ET.parse(path).getroot()
    need(ev.tag == "event", "root is not event")
    for a in ("version", "uid", "type", "how", "time", "start", "stale"):
        need(ev.get(a), "event without %s" % a)
    need(ev.get("version") == "2.0", "version")
    times = [datetime.strptime(ev.get(a)[:-1], "%Y-%m-%dT%H:%M:%S.%f")
             for a in ("time", "start", "stale")]
    need(times[0] <= times[1] < times[2], "time <= start < stale")
    pt = ev.find("point")
    need(pt is not None, "event without point")
    position(float(pt.get("lon")), float(pt.get("lat")))
    for a in ("hae", "ce", "le"):
        float(pt.get(a))
    el = ev.find("detail/shape/ellipse")
    need(el is not None, "no ellipse in the detail")
    track = ev.find("detail/track")
    course = float(track.get("course")) if track is not None else None
    speed = float(track.get("speed")) if track is not None else None
    return {"uid": ev.get("uid"), "course": course, "speed": speed,
            "lat": float(pt.get("lat")), "lon": float(pt.get("lon")),
            "ce": float(pt.get("ce")), "major": float(el.get("major")),
            "minor": float(el.get("minor")), "angle": float(el.get("angle")),
            "remarks": ev.findtext("detail/remarks") or ""}


def main():
    mode, path = sys.argv[1], sys.argv[2]
    try:
        summary = {"kml": check_kml, "geojson": check_geojson, "csv": check_csv,
                   "cot": check_cot}[mode](path)
    except (Bad, KeyError, ValueError, TypeError, ET.ParseError) as e:
        print("%s: %s: %s" % (mode, type(e).__name__, e), file=sys.stderr)
        return 1
    print(json.dumps(summary, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
