// The station's page in a real browser (Debian's Chromium, driven by
// puppeteer-core) against a running "zerun serve" whose input is a test
// sound server: the band played into it reaches the page's waterfall within
// 2 s of the station's own and its band list names each station's call;
// markup sent over the air shows as text; changing requests without the
// session or from another origin are refused and change nothing; wrong
// passwords lock their address out; the operator's page sends, which keys
// the rig and puts the tone on the radio's sound card, and once the
// browser is gone the transmission ends and the rig is unkeyed within 16 s.
//   node page_test.js URL BAND.wav RIG PASSWORD SCREENSHOTS_DIR
'use strict';

const { execFileSync, spawn, spawnSync } = require('child_process');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [url, bandWav, rig, password, shots] = process.argv.slice(2);
const host = new URL(url).host;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures++;
}

// Polls fn until it gives a true value or the time is up.
async function until(fn, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(250);
  }
}

// A request from outside the page: its status and body.
function request(method, pathName, body, headers, localAddress) {
  return new Promise((resolve) => {
    const data = body === undefined ? '' : JSON.stringify(body);
    const req = http.request(url.replace(/\/$/, '') + pathName, {
      method, localAddress,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data), ...headers },
    }, (res) => {
      let text = '';
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, body: text, headers: res.headers }));
    });
    req.on('error', (e) => resolve({ status: 0, body: String(e) }));
    req.end(data);
  });
}

function ptt() {
  try {
    return execFileSync('rigctl', ['-m', '2', '-r', rig, 't'], { timeout: 5000 }).toString().trim();
  } catch (e) {
    return '?';
  }
}

// The level of a second of the radio's sound card.
function radioLevel() {
  // parec records until timeout ends it: its status is timeout's, its output the second.
  const raw = spawnSync('timeout', ['1.5', 'parec', '-d', 'radiocard.monitor', '--rate=11025',
    '--channels=1', '--format=s16le', '--raw'], { maxBuffer: 1 << 22, stdio: ['ignore', 'pipe', 'ignore'] }).stdout;
  let sum = 0;
  const n = Math.floor(raw.length / 2);
  for (let i = 0; i < n; i++) { const x = raw.readInt16LE(2 * i); sum += x * x; }
  return n ? Math.sqrt(sum / n) : 0;
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  const page = await browser.newPage();
  page.on('pageerror', (e) => { console.log('pageerror:', e.message); failures++; });
  // Each waterfall row's arrival, against the time the station drew it.
  await page.evaluateOnNewDocument(() => {
    window.rowLags = [];
    const Native = window.WebSocket;
    window.WebSocket = function (...args) {
      const ws = new Native(...args);
      ws.addEventListener('message', (ev) => {
        if (ev.data instanceof ArrayBuffer && new DataView(ev.data).getUint8(0) === 1)
          window.rowLags.push(Date.now() / 1000 - new DataView(ev.data).getFloat64(8, true));
      });
      return ws;
    };
    window.WebSocket.prototype = Native.prototype;
    Object.assign(window.WebSocket, Native);
  });
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(url, { waitUntil: 'load' });
  await until(() => page.$eval('#status', (e) => e.textContent.startsWith('receive')), 20000,
    'the status line');

  // The band through the sound server.
  const play = spawn('paplay', ['-d', 'testsink', bandWav], { stdio: 'ignore' });
  // Half a minute in, both stations' tones are on the canvas.
  await until(() => page.evaluate(() => window.rowLags.length > 600), 60000, 'the rows of the band');
  const lit = await page.$eval('#waterfall', (c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let bright = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 600) bright++;
    return bright;
  });
  check(lit > 50, `the signals' tones are on the canvas (${lit} bright pixels)`);
  const calls = ['ZR1ABC', 'ZS6XYZ'];
  await until(() => page.$eval('#band tbody', (b, calls) => calls.every((c) => b.textContent.includes(c)), calls),
    180000, 'both calls in the band list');
  check(true, 'the band list names both stations\' calls');
  const lags = await page.evaluate(() => window.rowLags);
  const worst = Math.max(...lags);
  check(lags.length > 100 && worst < 2.0,
    `${lags.length} rows reached the page, the slowest ${worst.toFixed(3)} s after the station drew it`);
  // Markup from the air is text.
  const markup = await page.$$eval('#band tbody td.text', (tds) =>
    tds.filter((td) => td.textContent.includes('<B>HI')).map((td) => td.children.length));
  check(markup.length === 1 && markup[0] === 0, 'markup sent over the air shows as text, not as markup');
  await page.$$eval('#band tbody tr', (rows) => rows.find((r) => r.textContent.includes('<B>HI')).click());
  const detail = await page.$eval('#detail-text', (e) => ({ text: e.textContent, kids: e.children.length }));
  check(detail.text.includes('<B>HI</B>') && detail.kids === 0, 'a click shows the signal\'s whole text');
  await page.screenshot({ path: path.join(shots, 'web_desktop.png') });
  await page.setViewport({ width: 390, height: 844 });
  await sleep(500);
  const fits = await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth + 1);
  check(fits, 'the page fits a phone\'s width');
  await page.screenshot({ path: path.join(shots, 'web_phone.png'), fullPage: true });
  await page.setViewport({ width: 1280, height: 900 });

  // Refusals that change nothing.
  const centre = () => page.$eval('#freq', (e) => e.value);
  const before = await centre();
  const origin = { Origin: `http://${host}` };
  check((await request('POST', '/api/tune', { freq: 474000 }, origin)).status === 401,
    'a change without a session is refused (401)');
  const login = await request('POST', '/api/login', { password }, origin);
  const cookie = (login.headers['set-cookie'] || [''])[0].split(';')[0];
  check(login.status === 200 && cookie.startsWith('zerun_session='), 'the right password opens a session');
  check((await request('POST', '/api/tune', { freq: 474000 }, { Origin: 'http://evil.example', Cookie: cookie })).status === 403,
    'a change from another origin is refused (403), session or not');
  check((await request('POST', '/api/logout', {}, { ...origin, Cookie: cookie })).status === 200, 'logout');
  await sleep(600);
  check(await centre() === before, 'the refused requests changed nothing');
  const wrong = [];
  for (let i = 0; i < 6; i++)
    wrong.push((await request('POST', '/api/login', { password: 'not it' }, origin, '127.0.0.2')).status);
  check(wrong.join(' ') === '401 401 401 401 401 429', `wrong passwords then a lock-out: ${wrong.join(' ')}`);

  // The operator sends from the page.
  await page.type('#password', password);
  await page.click('#login-form button');
  await until(() => page.$eval('#controls', (e) => !e.hidden), 10000, 'the operator\'s controls');
  await page.type('#send-text', 'CQ CQ DE ZR1WEB ZR1WEB K');
  await page.click('#send-form button');
  await until(() => ptt() === '1', 15000, 'the rig keyed');
  check(true, 'sending from the page keys the rig');
  const level = radioLevel();
  check(level > 300, `the tone is on the radio's sound card (RMS ${level.toFixed(0)})`);
  await until(() => page.$eval('#status', (e) => e.textContent.includes('transmitting: the web operator at')),
    5000, 'who transmits on the page');
  check(true, 'the page says who transmits');

  // The browser goes away without a word: the station stops sending.
  const gone = Date.now();
  browser.process().kill('SIGKILL');
  await until(() => ptt() === '0', 25000, 'the rig unkeyed');
  const took = (Date.now() - gone) / 1000;
  check(took < 16, `the rig was unkeyed ${took.toFixed(1)} s after the browser died`);
  play.kill();
  process.exit(failures ? 1 : 0);
})().catch((e) => {
  console.log('FAIL:', e.message);
  process.exit(1);
});
