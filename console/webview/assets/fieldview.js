// The field view's page: the console's map picture as tiles, its sites, bearing lines, fix and
// region, followed live over a WebSocket; or, opened without the console, a dropped GeoJSON
// export. The page only reads: it sends nothing the console acts on.
(function () {
  'use strict';
  const token = new URLSearchParams(location.search).get('token') || '';
  const query = token ? '?token=' + encodeURIComponent(token) : '';
  const served = location.protocol === 'http:' || location.protocol === 'https:';

  const map = L.map('map', { attributionControl: false, zoomSnap: 0.25 });
  map.setView([0, 0], 2);
  const linesLayer = L.layerGroup().addTo(map);
  const sitesLayer = L.layerGroup().addTo(map);
  const fixLayer = L.layerGroup().addTo(map);
  const trackLayer = L.layerGroup().addTo(map);
  const fileLayer = L.layerGroup().addTo(map);
  const meLayer = L.layerGroup().addTo(map);
  const statusText = document.getElementById('status');
  const fixText = document.getElementById('fix');
  const siteRows = document.querySelector('#sites tbody');

  // What the page shows, for whoever looks (the tests read it too).
  const view = window.fieldView = {
    state: null, updates: 0, map: null, fixMarker: null, firstMapAt: null, lastUpdateAt: null,
    leaflet: map, errors: [],
  };
  window.addEventListener('error', function (e) { view.errors.push(String(e.message)); });
  let base = null;
  let fitted = false;

  function status(text, live) {
    statusText.textContent = text;
    statusText.className = live ? 'live' : 'offline';
  }

  function setMap(m) {
    view.map = m;
    if (base) { map.removeLayer(base); base = null; }
    if (!m.bounds) return;
    base = L.tileLayer('tiles/' + m.gen + '/{z}/{x}/{y}.png' + query, {
      tileSize: 256, maxNativeZoom: m.native_zoom, maxZoom: m.native_zoom + 3,
      bounds: L.latLngBounds(m.bounds),
    });
    base.once('load', function () { if (view.firstMapAt === null) view.firstMapAt = performance.now(); });
    base.addTo(map);
    base.bringToBack();
    // Not animated: a zoom animation under way would make the map ignore the new view.
    if (!fitted) { map.fitBounds(m.bounds, { animate: false }); fitted = true; }
  }

  function cell(row, text, cls) {
    const td = document.createElement('td');
    td.textContent = text;
    if (cls) td.className = cls;
    row.appendChild(td);
    return td;
  }

  function degrees(v) { return v.toFixed(5) + '\u00B0'; }

  function render(s) {
    view.state = s;
    linesLayer.clearLayers();
    sitesLayer.clearLayers();
    fixLayer.clearLayers();
    trackLayer.clearLayers();
    siteRows.textContent = '';
    for (const site of s.sites) {
      if (site.line) {
        L.polyline(site.line, {
          color: site.dimmed ? '#808080' : site.colour, weight: Math.max(2, site.width),
          dashArray: site.rejected ? '10 8' : null, lineCap: site.rejected ? 'butt' : 'round',
          interactive: false,
        }).addTo(linesLayer);
      }
      L.circleMarker([site.lat, site.lon], {
        radius: 6, color: '#000', weight: 1, fillColor: site.colour, fillOpacity: 1,
      }).bindTooltip(site.name, { permanent: true, direction: 'right', className: 'fv-site-label' })
        .addTo(sitesLayer);
      const row = document.createElement('tr');
      if (site.dimmed) row.classList.add('dimmed');
      if (site.rejected) row.classList.add('rejected');
      const sw = cell(row, '');
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = site.colour;
      sw.appendChild(swatch);
      cell(row, site.name);
      cell(row, site.bearing === null ? '\u2013' : site.bearing + '\u00B0', 'num');
      cell(row, site.bearing === null ? '' : String(site.signal), 'num');
      siteRows.appendChild(row);
    }
    if (s.track && s.track.length > 1)
      L.polyline(s.track, { color: '#ff00ff', weight: 3, interactive: false }).addTo(trackLayer);
    if (s.fix) {
      L.polygon(s.fix.ellipse, { color: '#c00000', weight: 2, fillOpacity: 0.12, interactive: false })
        .addTo(fixLayer);
      view.fixMarker = L.circleMarker([s.fix.lat, s.fix.lon], {
        radius: 7, color: '#fff', weight: 2, fillColor: '#c00000', fillOpacity: 1,
      }).bindTooltip('Fix', { direction: 'top' }).addTo(fixLayer);
      fixText.textContent = 'Fix ' + degrees(s.fix.lat) + ', ' + degrees(s.fix.lon) + '  95%: ' +
        Math.round(s.fix.semi_major_m) + ' \u00D7 ' + Math.round(s.fix.semi_minor_m) + ' m';
    } else {
      view.fixMarker = null;
      fixText.textContent = 'No fix';
    }
    map.invalidateSize({ animate: false });
    view.updates += 1;
    view.lastUpdateAt = performance.now();
    status('live ' + s.time.substring(11, 19) + ' UTC' + (s.channel ? ' \u00B7 ' + s.channel : ''), true);
  }

  function connect() {
    const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws' + query);
    ws.onmessage = function (event) {
      const message = JSON.parse(event.data);
      try {
        if (message.map) setMap(message.map);
        else render(message);
      } catch (e) {
        view.errors.push(String(e) + ' ' + e.stack);
      }
    };
    ws.onclose = function () {
      status('connection lost, trying again', false);
      setTimeout(connect, 2000);
    };
  }

  // ---- the browser's own position ----------------------------------------------------------
  if (served && navigator.geolocation) {
    const me = document.getElementById('me');
    navigator.geolocation.watchPosition(function (p) {
      meLayer.clearLayers();
      const here = [p.coords.latitude, p.coords.longitude];
      L.circle(here, { radius: p.coords.accuracy, color: '#1e6fff', weight: 1, fillOpacity: 0.1, interactive: false }).addTo(meLayer);
      L.circleMarker(here, { radius: 6, color: '#fff', weight: 2, fillColor: '#1e6fff', fillOpacity: 1 })
        .bindTooltip('You', { direction: 'top' }).addTo(meLayer);
      me.textContent = 'You: ' + degrees(here[0]) + ', ' + degrees(here[1]) + ' (\u00B1' + Math.round(p.coords.accuracy) + ' m)';
    }, function (e) {
      me.textContent = 'Your position is not available (' + e.message + ')';
    }, { enableHighAccuracy: true, maximumAge: 10000 });
  }

  // ---- an export file dropped or opened ----------------------------------------------------
  const fileStyle = function (f) {
    const p = f.properties || {};
    if (p.kind === 'ellipse') return { color: '#c00000', weight: 1, fillOpacity: 0.05 };
    if (p.kind === 'bearing') return { color: p.rejected ? '#808080' : '#0050c0', weight: 1, dashArray: p.rejected ? '6 6' : null };
    return { color: '#333' };
  };
  function showFile(text, name) {
    let data;
    try { data = JSON.parse(text); } catch (e) { status(name + ' is no GeoJSON file', false); return; }
    fileLayer.clearLayers();
    const layer = L.geoJSON(data, {
      style: fileStyle,
      pointToLayer: function (f, at) {
        return L.circleMarker(at, { radius: 4, color: '#c00000', weight: 1, fillColor: '#c00000', fillOpacity: 0.8 });
      },
      onEachFeature: function (f, l) {
        const p = f.properties || {};
        if (p.kind === 'fix') l.bindTooltip('Fix ' + (p.time || ''));
        else if (p.kind === 'bearing') l.bindTooltip((p.site || '') + ' ' + p.bearing + '\u00B0 ' + (p.time || ''));
      },
    }).addTo(fileLayer);
    view.file = { name: name, features: (data.features || []).length };
    const bounds = layer.getBounds();
    if (bounds.isValid()) map.fitBounds(bounds, { animate: false });
    if (!served) status(name + ': ' + view.file.features + ' features', false);
  }
  function readFile(file) {
    const reader = new FileReader();
    reader.onload = function () { showFile(reader.result, file.name); };
    reader.readAsText(file);
  }
  document.getElementById('file').addEventListener('change', function (e) {
    if (e.target.files.length) readFile(e.target.files[0]);
  });
  document.addEventListener('dragover', function (e) { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', function (e) { if (!e.relatedTarget) document.body.classList.remove('dragging'); });
  document.addEventListener('drop', function (e) {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer.files.length) readFile(e.dataTransfer.files[0]);
  });
  view.showFile = showFile;

  if (served) connect();
  else status('offline: drop a GeoJSON export on the map', false);
})();
