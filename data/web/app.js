// The station's page: the waterfall, the band's signals and the tuned
// channel's text from the station's WebSocket, and the operator's controls
// through its changing requests. Everything that came over the air is put
// on the page as text (textContent), never as markup.
'use strict';

const $ = (id) => document.getElementById(id);
const ROWS = 600;  // waterfall rows kept on the canvas

const page = {
  width: 256,
  palette: [],     // [r, g, b] per palette index
  status: null,
  signals: [],
  selected: null,  // the band signal shown in full
  ws: null,
  loggedIn: false,
  operator: false,
  heldBy: '',
  pending: [],     // rows received, not yet drawn: {utc, pixels}
  rowUtc: new Array(ROWS).fill(0),  // the time of each canvas row, newest first
  heartbeat: null,
};

// ---- the waterfall ----

const wf = $('waterfall');
const wfCtx = wf.getContext('2d');
const marks = $('marks');
const marksCtx = marks.getContext('2d');

function resizeCanvas() {
  wf.width = page.width;
  wf.height = ROWS;
  wfCtx.fillStyle = '#000080';
  wfCtx.fillRect(0, 0, wf.width, wf.height);
}

function hexToRgb(hex) {
  return [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16));
}

// Draws the rows that came since the last frame: the picture moves down by
// as many, and the newest row is on top.
function drawRows() {
  const rows = page.pending;
  page.pending = [];
  if (!rows.length || !page.palette.length) return;
  const n = Math.min(rows.length, ROWS);
  const shown = rows.slice(rows.length - n);
  wfCtx.drawImage(wf, 0, n);
  const img = wfCtx.createImageData(page.width, n);
  for (let r = 0; r < n; r++) {
    const row = shown[n - 1 - r];
    for (let x = 0; x < page.width; x++) {
      const c = page.palette[row.pixels[x]] || [0, 0, 0];
      const o = (r * page.width + x) * 4;
      img.data[o] = c[0];
      img.data[o + 1] = c[1];
      img.data[o + 2] = c[2];
      img.data[o + 3] = 255;
    }
  }
  wfCtx.putImageData(img, 0, 0);
  page.rowUtc.splice(ROWS - n, n);
  page.rowUtc.unshift(...shown.map((row) => row.utc).reverse());
  drawMarks();
}

function frame() {
  drawRows();
  requestAnimationFrame(frame);
}

// A row ([1][0][width:u16][seq:u32][utc:f64][pixels]) or the rows that came
// before ([2][0][width:u16][count:u32], then per row seq, utc and pixels).
function takeRows(buffer) {
  const view = new DataView(buffer);
  const kind = view.getUint8(0);
  const width = view.getUint16(2, true);
  if (width !== page.width) {
    page.width = width;
    resizeCanvas();
  }
  if (kind === 1) {
    page.pending.push({ utc: view.getFloat64(8, true), pixels: new Uint8Array(buffer, 16, width) });
  } else if (kind === 2) {
    const count = view.getUint32(4, true);
    for (let i = 0, at = 8; i < count; i++, at += 12 + width) {
      page.pending.push({ utc: view.getFloat64(at + 4, true), pixels: new Uint8Array(buffer, at + 12, width) });
    }
  }
  if (page.pending.length > 4 * ROWS) page.pending.splice(0, page.pending.length - ROWS);
}

// The audio frequency of a column, and the column of a frequency.
function columnHz(col) {
  const s = page.status;
  return s ? s.lowHz + col * s.binHz : 0;
}
function hzColumn(hz) {
  const s = page.status;
  return s ? (hz - s.lowHz) / s.binHz : -1;
}
// What the scale shows: radio frequency while the dial is known.
function shownHz(audioHz) {
  const d = page.status && page.status.dial;
  if (!d || !d.known) return audioHz;
  return d.lsb ? d.hz - audioHz : d.hz + audioHz;
}

function drawScale() {
  const canvas = $('scale');
  const w = canvas.clientWidth;
  canvas.width = w;
  const ctx = canvas.getContext('2d');
  ctx.clearRect(0, 0, w, canvas.height);
  const s = page.status;
  if (!s || !s.binHz) return;
  const spanHz = s.binHz * page.width;
  const nice = [0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100];
  const step = nice.find((x) => spanHz / x <= Math.max(2, w / 90)) || 100;
  const lo = shownHz(s.lowHz), hi = shownHz(s.lowHz + spanHz);
  const from = Math.min(lo, hi), to = Math.max(lo, hi);
  ctx.fillStyle = '#8a99a8';
  ctx.strokeStyle = '#8a99a8';
  ctx.font = '11px monospace';
  const rf = s.dial && s.dial.known;
  for (let f = Math.ceil(from / step) * step; f <= to; f += step) {
    const x = ((f - lo) / (hi - lo)) * w;
    ctx.beginPath();
    ctx.moveTo(x, canvas.height - 6);
    ctx.lineTo(x, canvas.height);
    ctx.stroke();
    const label = rf ? (f / 1000).toFixed(step < 1 ? 4 : 3) : f.toFixed(step < 1 ? 1 : 0);
    ctx.fillText(label, Math.min(Math.max(0, x - 20), w - 60), 11);
  }
  ctx.fillText(rf ? 'kHz' : 'Hz', w - 24, canvas.height - 8);
}

// Minute marks at the left, and the chosen signal's line.
function drawMarks() {
  const w = marks.clientWidth, h = marks.clientHeight;
  if (marks.width !== w || marks.height !== h) {
    marks.width = w;
    marks.height = h;
  }
  marksCtx.clearRect(0, 0, w, h);
  marksCtx.font = '11px monospace';
  const perRow = h / ROWS;
  for (let r = 1; r < ROWS; r++) {
    const a = page.rowUtc[r - 1], b = page.rowUtc[r];
    if (!a || !b || Math.floor(a / 60) === Math.floor(b / 60)) continue;
    const y = r * perRow;
    marksCtx.strokeStyle = 'rgba(255,255,255,0.5)';
    marksCtx.beginPath();
    marksCtx.moveTo(0, y);
    marksCtx.lineTo(10, y);
    marksCtx.stroke();
    const t = new Date(Math.floor(a / 60) * 60000);
    marksCtx.fillStyle = 'rgba(255,255,255,0.8)';
    marksCtx.fillText(t.toISOString().substr(11, 5), 12, y + 4);
  }
  const sel = page.signals.find((s) => s.signal === page.selected);
  if (sel) {
    const col = hzColumn(sel.freqHz);
    if (col >= 0 && col <= page.width) {
      const x = (col / page.width) * w;
      marksCtx.strokeStyle = '#ffd000';
      marksCtx.setLineDash([4, 4]);
      marksCtx.beginPath();
      marksCtx.moveTo(x, 0);
      marksCtx.lineTo(x, h);
      marksCtx.stroke();
      marksCtx.setLineDash([]);
    }
  }
}

// ---- news from the station ----

function fmtHz(hz) {
  const d = page.status && page.status.dial;
  if (d && d.known) return (shownHz(hz) / 1000).toFixed(4) + ' kHz';
  return hz.toFixed(2) + ' Hz';
}

function showStatus(s) {
  page.status = s;
  const speed = s.speed + (s.turbo ? ' turbo' : '') + (s.lsb ? ', LSB' : ', USB');
  let line = `${s.opState} · ${speed} · centre ${fmtHz(s.centerHz)}`;
  if (s.dial && s.dial.rig) line += ` · rig ${s.dial.rig}` + (s.dial.error ? ` (${s.dial.error})` : '');
  if (s.tx && s.tx.by) line += ` · transmitting: ${s.tx.by}`;
  $('status').textContent = line;
  $('range').textContent = s.range;
  $('peak').textContent = s.peak ? 'peak ' + s.peak : '';
  const level = $('level');
  level.style.width = `${Math.max(0, Math.min(1000, s.level)) / 10}%`;
  level.classList.toggle('red', !!s.levelRed);
  const sig = s.signal || {};
  $('signal').textContent = sig.locked
    ? `signal at ${fmtHz(sig.centreHz)}${sig.drift ? ', ' + sig.drift : ''}` : '';
  const spots = s.spots || {};
  $('spots').textContent = spots.on || spots.sent
    ? `Spots: ${spots.sent} sent${spots.error ? ' · last error: ' + spots.error : ''}`
    : 'Spots: not reporting';
  const tx = s.tx || {};
  $('tx').textContent = tx.queue ? `queued: ${tx.queue}` : '';
  if (document.activeElement !== $('speed')) $('speed').value = s.speed;
  $('turbo').checked = s.turbo;
  $('lsb').checked = s.lsb;
  $('squelch').checked = s.squelch;
  if (document.activeElement !== $('freq')) $('freq').value = shownHz(s.centerHz).toFixed(2);
  drawScale();
  drawMarks();
}

function showText(t) {
  const pre = $('text');
  const atEnd = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
  pre.textContent = t.rows.join('\n');
  if (atEnd) pre.scrollTop = pre.scrollHeight;
}

function fmtTime(utc) {
  return utc ? new Date(utc * 1000).toISOString().substr(11, 8) : '';
}

function showBand(b) {
  page.signals = b.signals;
  const body = $('band').tBodies[0];
  body.textContent = '';
  const list = [...b.signals].sort((x, y) => (y.live - x.live) || (y.last - x.last));
  for (const s of list) {
    const tr = document.createElement('tr');
    tr.classList.toggle('gone', !s.live);
    tr.classList.toggle('selected', s.signal === page.selected);
    const cells = [
      s.rfHz !== undefined ? (s.rfHz / 1000).toFixed(4) + ' kHz' : s.freqHz.toFixed(2) + ' Hz',
      s.speed + (s.turbo ? ' turbo' : '') + (s.lsb ? ' LSB' : ''),
      s.snr.toFixed(0) + ' dB',
      Math.abs(s.drift) < 0.05 ? '' : s.drift.toFixed(1) + ' Hz/min',
      (s.sure * 100).toFixed(0) + ' %',
      fmtTime(s.found),
      s.text.slice(-60),
    ];
    cells.forEach((text, i) => {
      const td = document.createElement('td');
      td.textContent = text;
      if (i === 6) td.className = 'text';
      tr.appendChild(td);
    });
    tr.addEventListener('click', () => select(s.signal));
    body.appendChild(tr);
  }
  showDetail();
}

function select(signal) {
  page.selected = page.selected === signal ? null : signal;
  showBand({ signals: page.signals });
  drawMarks();
}

function showDetail() {
  const s = page.signals.find((x) => x.signal === page.selected);
  $('detail').hidden = !s;
  if (!s) return;
  $('detail-head').textContent =
    `Signal ${s.signal}: ${fmtHz(s.freqHz)}, ${s.speed}${s.turbo ? ' turbo' : ''}` +
    `${s.lsb ? ' LSB' : ''}, ${s.snr.toFixed(0)} dB SNR, heard ${fmtTime(s.found)}–${fmtTime(s.last)}`;
  $('detail-text').textContent = s.text;
  $('detail-tune').hidden = !page.operator;
}

function notice(text) {
  const n = $('notice');
  n.textContent = text;
  n.hidden = !text;
  clearTimeout(notice.timer);
  if (text) notice.timer = setTimeout(() => { n.hidden = true; }, 15000);
}

function showSession(m) {
  page.loggedIn = !!m.loggedIn;
  page.operator = !!m.operator;
  page.heldBy = m.heldBy || '';
  $('login-form').hidden = page.loggedIn;
  $('session').hidden = !page.loggedIn;
  $('session-text').textContent = page.operator
    ? 'You have the controls'
    : page.heldBy ? `The operator at ${page.heldBy} has the controls` : 'Logged in';
  $('take').hidden = !page.loggedIn || page.operator;
  $('controls').hidden = !page.operator;
  showDetail();
  if (m.why) notice(m.why);
  clearInterval(page.heartbeat);
  if (page.loggedIn) {
    // The station ends a transmission of the page's once the page has not
    // been heard for 15 s.
    page.heartbeat = setInterval(() => {
      if (page.ws && page.ws.readyState === WebSocket.OPEN)
        page.ws.send(JSON.stringify({ type: 'heartbeat' }));
    }, 5000);
  }
}

function onMessage(ev) {
  if (ev.data instanceof ArrayBuffer) return takeRows(ev.data);
  let m;
  try { m = JSON.parse(ev.data); } catch { return; }
  switch (m.type) {
    case 'hello':
      page.palette = m.palette.map(hexToRgb);
      page.width = m.width;
      $('station').textContent = m.station + (m.input !== 'live' ? ` · playing ${m.input}` : '');
      resizeCanvas();
      break;
    case 'status': showStatus(m); break;
    case 'text': showText(m); break;
    case 'band': showBand(m); break;
    case 'notice': notice(m.text); break;
    case 'session': showSession(m); break;
    case 'dropped':
      $('dropped').hidden = false;
      $('dropped').textContent = `${m.rows} waterfall rows were dropped: this page read too slowly`;
      break;
  }
}

function connect() {
  if (page.ws) page.ws.close();
  const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
  const ws = new WebSocket(url);
  ws.binaryType = 'arraybuffer';
  ws.onmessage = onMessage;
  ws.onopen = () => notice('');
  ws.onclose = () => {
    if (page.ws !== ws) return;
    $('status').textContent = 'disconnected: trying again…';
    setTimeout(connect, 2000);
  };
  page.ws = ws;
}

// ---- the operator's requests ----

async function post(name, body) {
  let res;
  try {
    res = await fetch('/api/' + name, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body || {}),
      credentials: 'same-origin',
    });
  } catch (e) {
    notice('the station cannot be reached');
    return null;
  }
  let answer = {};
  try { answer = await res.json(); } catch { /* empty */ }
  if (!res.ok) {
    notice(answer.error || `the station answered ${res.status}`);
    if (res.status === 401) showSession({ loggedIn: false });
    return null;
  }
  return answer;
}

$('login-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const answer = await post('login', { password: $('password').value });
  $('password').value = '';
  if (!answer) return;
  showSession({ loggedIn: true, operator: answer.operator, heldBy: answer.heldBy });
  connect();  // the WebSocket now speaks for the session
});
$('logout').addEventListener('click', async () => {
  await post('logout');
  showSession({ loggedIn: false });
  connect();
});
$('take').addEventListener('click', async () => {
  if (!confirm(`The operator at ${page.heldBy || 'another page'} has the controls. Take them over?`)) return;
  if (await post('control', { take: true })) showSession({ loggedIn: true, operator: true });
});
$('speed').addEventListener('change', () => post('speed', { speed: $('speed').value }));
$('turbo').addEventListener('change', () => post('turbo', { on: $('turbo').checked }));
$('lsb').addEventListener('change', () => post('sideband', { lsb: $('lsb').checked }));
$('squelch').addEventListener('change', () => post('squelch', { on: $('squelch').checked }));
$('receive').addEventListener('click', () => post('receive', { on: true }));
$('standby').addEventListener('click', () => post('receive', { on: false }));
$('tune').addEventListener('click', () => post('tune', { freq: parseFloat($('freq').value) }));
$('send-form').addEventListener('submit', async (e) => {
  e.preventDefault();
  if (await post('send', { text: $('send-text').value })) $('send-text').value = '';
});
$('beacon-form').addEventListener('submit', (e) => {
  e.preventDefault();
  post('beacon', { on: true, text: $('beacon-text').value });
});
$('beacon-off').addEventListener('click', () => post('beacon', { on: false }));
$('detail-tune').addEventListener('click', () => {
  const s = page.signals.find((x) => x.signal === page.selected);
  if (s) post('tune', { freq: s.freqHz, audio: true, speed: s.speed, turbo: s.turbo, lsb: s.lsb });
});
wf.addEventListener('click', (e) => {
  if (!page.operator || !page.status) return;
  const col = ((e.offsetX / wf.clientWidth) * page.width);
  post('tune', { freq: columnHz(col), audio: true });
});
window.addEventListener('resize', () => { drawScale(); drawMarks(); });

resizeCanvas();
connect();
requestAnimationFrame(frame);
