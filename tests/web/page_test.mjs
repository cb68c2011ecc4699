// The browser test of the web page: headless system Chromium on the built
// page, served locally, against the desktop program's results for the same
// options. Run by run.sh, which builds both:
//   node page_test.mjs BUILD_WEB DESKTOP_PROGRAM
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';
import { launchOptions, rendererSeconds, serve } from './browser.mjs';

const [webDir, desktopProgram] = process.argv.slice(2);
const kBudgetBytes = 2 * 1024 * 1024;

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) ++failures;
}

// The sample bytes of a WAV file's data chunk.
function wavData(path) {
  const file = readFileSync(path);
  for (let at = 12; at + 8 <= file.length;) {
    const size = file.readUInt32LE(at + 4);
    if (file.toString('latin1', at, at + 4) === 'data') return file.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error(`no data chunk in ${path}`);
}

// A PNG's pixels, one r, g, b triple a pixel (a one-bit page decodes to
// black and white).
function pngPixels(buffer) {
  const png = PNG.sync.read(buffer);
  const rgb = new Uint8Array(png.width * png.height * 3);
  for (let i = 0; i < png.width * png.height; ++i)
    for (let c = 0; c < 3; ++c) rgb[3 * i + c] = png.data[4 * i + c];
  return { width: png.width, height: png.height, rgb };
}

// The desktop's results for the same options: exit status, screen dump,
// console transcript and the recording's sound (empty without a card).
function desktop(args) {
  const dir = mkdtempSync(join(tmpdir(), 'vorn-web-test-'));
  try {
    let status = 0;
    try {
      execFileSync(desktopProgram, ['--display=none', '--audio=none', ...args, `--record=${dir}/record`,
                                    `--screen-dump=${dir}/screen.png`, `--console-dump=${dir}/console.txt`],
                   { cwd: dirname(desktopProgram), stdio: 'ignore' });
    } catch (error) {
      if (typeof error.status !== 'number') throw error;
      status = error.status;
    }
    const wav = join(dir, 'record/audio.wav');
    return {
      status: String(status),
      screen: pngPixels(readFileSync(join(dir, 'screen.png'))),
      transcript: readFileSync(join(dir, 'console.txt'), 'utf8').replace(/\n$/, '').split('\n'),
      digest: createHash('sha256').update(existsSync(wav) ? wavData(wav) : Buffer.alloc(0)).digest('hex'),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const ended = (page, timeout) =>
  page.waitForFunction(() => ['ended', 'failed'].includes(document.documentElement.dataset.state), null, { timeout });
const ready = (page) =>
  page.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
const stateOf = (page) => page.evaluate(() => document.documentElement.dataset.state);
const statsOf = (page) => page.evaluate(() => ({ ...window.vornStats, at: performance.now() }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The console's 8 x 8 glyphs as the source has them (0x.. bytes, 8 a row).
function fontBitmaps() {
  const source = readFileSync(new URL('../../host/console_font.cpp', import.meta.url), 'utf8');
  const rows = [...source.matchAll(/\{((?:\s*0x[0-9a-f]{2},?){8})\}/g)].map((m) => m[1].split(',').map(Number));
  if (rows.length !== 256) throw new Error(`the font has ${rows.length} glyphs`);
  return rows;
}
// The text console's colours by attribute nibble, as r, g, b.
const kConsoleColours = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
                         0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff]
                          .map((c) => [c >> 16, (c >> 8) & 255, c & 255]);

// Headless Chromium keeps every page visible: the page is told it is hidden
// as the browser would tell it.
const setHidden = (page, hidden) => page.evaluate((h) => {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);

// ---- what the server serves ------------------------------------------------

async function serving(url) {
  const get = (path, headers = {}) => fetch(url + path, { headers });
  for (const path of ['CMakeCache.txt', 'libvorn_core.a', 'build.ninja', 'host/', '..%2FCMakeCache.txt', 'nothing'])
    check((await get(path)).status === 404, `the server answers 404 for ${path}`);
  for (const [path, type] of [['', 'text/html'], ['vorn.wasm', 'application/wasm'],
                              ['manifest.webmanifest', 'application/manifest+json'], ['vorn-256.png', 'image/png']]) {
    const first = await get(path, { 'Accept-Encoding': 'gzip' });
    const etag = first.headers.get('etag');
    await first.arrayBuffer();
    const again = await get(path, { 'Accept-Encoding': 'gzip', 'If-None-Match': etag });
    const body = await again.arrayBuffer();
    check(first.status === 200 && (first.headers.get('content-type') || '').startsWith(type) && Boolean(etag) &&
          again.status === 304 && body.byteLength === 0,
          `/${path}: 200 with a validator, then 304 with no body for a request that sends it`,
          `${first.status} ${etag}, then ${again.status}`);
  }
  const plain = (await get('page.js', { 'Accept-Encoding': 'identity' })).headers.get('etag');
  const gzip = (await get('page.js', { 'Accept-Encoding': 'gzip' })).headers.get('etag');
  check(plain !== gzip, 'the gzip form has a validator of its own', `${plain} / ${gzip}`);
}

// The console's canvas, cell by cell, against the font: every pixel of a
// cell is the foreground where the glyph's bit is set and the background
// elsewhere, at a whole number of device pixels a font pixel.
async function consoleGlyphs(page) {
  const font = fontBitmaps();
  const { rows, cells, scale, width, height, pixels } = await page.evaluate(() => {
    const c = document.getElementById('console');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    return { ...window.vornConsoleCells(), scale: c.width / 640, width: c.width, height: c.height,
             pixels: Array.from(data) };
  });
  check(Number.isInteger(scale) && height === rows * 8 * scale, 'the console is drawn at a whole scale',
        `${width} x ${height} for ${rows} rows`);
  let cellsChecked = 0, wrong = 0;
  const codes = new Set();
  for (let i = 0; i < rows * 80 && Number.isInteger(scale); ++i) {
    const code = cells[2 * i], attribute = cells[2 * i + 1];
    if (code === 0x20 || code === 0 || codes.has(code)) continue;  // each glyph once
    codes.add(code);
    ++cellsChecked;
    const fg = kConsoleColours[attribute & 15], bg = kConsoleColours[(attribute >> 4) & 7];
    const x0 = (i % 80) * 8 * scale, y0 = Math.floor(i / 80) * 8 * scale;
    for (let y = 0; y < 8 * scale; ++y)
      for (let x = 0; x < 8 * scale; ++x) {
        const want = font[code][Math.floor(y / scale)] & (0x80 >> Math.floor(x / scale)) ? fg : bg;
        const at = 4 * ((y0 + y) * width + x0 + x);
        if (pixels[at] !== want[0] || pixels[at + 1] !== want[1] || pixels[at + 2] !== want[2]) ++wrong;
      }
  }
  check(cellsChecked >= 20 && wrong === 0, "the console's glyphs are the font's bitmaps",
        `${cellsChecked} glyphs, ${wrong} pixels differ`);
}

// Keys start the show only from the monitor, the sound comes in step
// however it started, and keys reach the show only from the monitor.
async function keysAndSound(page, url) {
  await page.goto(`${url}?press=esc@14&status`);
  await ready(page);
  await page.focus('#monitor');
  for (const key of ['Escape', 'ShiftLeft', 'KeyA', 'Tab']) await page.keyboard.press(key);
  await page.focus('#fullscreen');
  await page.keyboard.press('Enter');
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  await sleep(300);
  check(await stateOf(page) === 'ready', 'Escape, Shift, a letter, Tab, or Enter on another button start nothing');
  await page.focus('#monitor');
  await page.keyboard.press('Escape');
  await page.click('#monitor');
  check(await stateOf(page) === 'running', 'after Escape, a click on the monitor starts the show');
  await page.waitForFunction(() => window.vornStats.soundHeardSeconds > 5, null, { timeout: 30000 });
  let stats = await statsOf(page);
  check(stats.soundLagMostMs !== null && stats.soundLagMostMs <= 250, 'the sound is at most 250 ms behind the picture',
        `at most ${stats.soundLagMostMs?.toFixed(0)} ms, ${stats.soundLagMs?.toFixed(0)} ms now`);
  // Off the monitor, keys are the page's: Tab moves on, Escape does not reach the show.
  await page.keyboard.press('Tab');
  const focused = await page.evaluate(() => document.activeElement.id);
  await page.keyboard.press('Escape');
  await sleep(1000);
  check(focused !== 'monitor' && await stateOf(page) === 'running', 'Tab leaves the monitor, and keys stay the page\'s',
        `focus on ${focused}`);
  await ended(page, 30000);
  stats = await statsOf(page);
  check((await page.textContent('#status').catch(() => null)) === '0' && stats.soundSeconds > 13,
        'the show ends by its own scripted Escape', `after ${stats.soundSeconds} s`);
}

// A browser that does not let the sound start at first (the context stays
// suspended, the first resume goes unanswered): the page says so and offers
// a click, and the sound that starts seconds into the show is in step.
async function soundRefused(browser, url) {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    const Real = window.AudioContext;
    const resume = Real.prototype.resume;
    let asked = 0;
    window.AudioContext = class extends Real {
      constructor(...args) {
        super(...args);
        this.suspend();
      }
      resume() { return asked++ === 0 ? new Promise(() => {}) : resume.call(this); }
    };
  });
  const page = await context.newPage();
  await page.goto(`${url}?press=esc@20`);
  await ready(page);
  await page.click('#start');
  await page.waitForFunction(() => window.vornStats.machineSeconds > 4, null, { timeout: 30000 });
  const offered = await page.evaluate(() => ({ hidden: document.getElementById('sound').hidden,
                                               text: document.getElementById('message').textContent }));
  check(!offered.hidden && /sound/.test(offered.text), 'sound that cannot start: the page says so and offers a click',
        offered.text);
  await page.click('#sound');
  await page.waitForFunction(() => window.vornStats.soundHeardSeconds > 3, null, { timeout: 30000 });
  const stats = await statsOf(page);
  check(stats.soundLagMostMs <= 250 && (await page.isHidden('#sound')),
        'the sound that starts late comes in step with the picture', `at most ${stats.soundLagMostMs?.toFixed(0)} ms`);
  await context.close();
}

// 20 s of real time at the default pacing: no more frames than the display
// refreshed (with a margin for the refreshes around the start and end), and
// the renderer's CPU time for the record.
async function pacing(browser, url) {
  const page = await browser.newPage();
  await page.goto(`${url}?status`);
  await ready(page);
  await page.click('#start');
  await page.waitForFunction(() => window.vornStats.firstFrameMs !== null, null, { timeout: 30000 });
  await page.evaluate(() => {
    window.refreshes = 0;
    const count = () => { ++window.refreshes; requestAnimationFrame(count); };
    requestAnimationFrame(count);
  });
  const before = await statsOf(page), cpuBefore = await rendererSeconds(browser);
  await sleep(20000);
  const after = await statsOf(page), cpuAfter = await rendererSeconds(browser);
  const refreshes = await page.evaluate(() => window.refreshes);
  const frames = after.frames - before.frames, wall = (after.at - before.at) / 1000;
  check(frames <= refreshes + 3 && frames > refreshes / 4, 'in real time the show draws at most a frame a refresh',
        `${frames} frames in ${refreshes} refreshes`);
  console.log(`info renderer CPU over ${wall.toFixed(1)} s of real time: ${(cpuAfter - cpuBefore).toFixed(2)} s ` +
              `(${((100 * (cpuAfter - cpuBefore)) / wall).toFixed(1)} % of a core), ${(frames / wall).toFixed(1)} frames/s`);

  // max-fps: at most so many frames a second, on the page's own grid.
  await page.goto(`${url}?max-fps=30`);
  await ready(page);
  await page.click('#start');
  await page.waitForFunction(() => window.vornStats.firstFrameMs !== null, null, { timeout: 30000 });
  const from = await statsOf(page);
  await sleep(5000);
  const to = await statsOf(page);
  const rate = (to.frames - from.frames) / ((to.at - from.at) / 1000);
  check(rate <= 30.5 && rate > 20, 'max-fps=30 draws at most 30 frames a second', `${rate.toFixed(1)} frames/s`);
  await page.close();
}

// Hidden, the show stops (machine time, picture and sound) and goes on in
// step when shown again; with background=play it plays on. The pause button
// and the pause key stop it too.
async function hiddenAndPaused(page, url) {
  const cases = [{ query: '', hiddenSeconds: 10, pauses: true }, { query: 'background=play', hiddenSeconds: 4 }];
  for (const { query, hiddenSeconds, pauses } of cases) {
    await page.goto(`${url}?${query}`);
    await ready(page);
    await page.click('#start');
    await page.waitForFunction(() => window.vornStats.machineSeconds > 3 && window.vornStats.soundLagMs !== null, null,
                               { timeout: 30000 });
    const before = await statsOf(page);
    await setHidden(page, true);
    await sleep(hiddenSeconds * 1000);
    const hidden = await statsOf(page);
    await setHidden(page, false);
    await sleep(3000);
    const after = await statsOf(page);
    const name = query || 'the default';
    const ran = (s, t) => t.machineSeconds - s.machineSeconds, wall = (s, t) => (t.at - s.at) / 1000;
    const expected = pauses ? wall(before, after) - wall(before, hidden) : wall(before, after);
    check(Math.abs(ran(before, after) - expected) < 0.5 && (pauses ? ran(before, hidden) < 0.2 : true),
          `${name}: hidden ${hiddenSeconds} s, the machine's time ${pauses ? 'stood still' : 'went on'}`,
          `${ran(before, hidden).toFixed(2)} s while hidden, ${ran(before, after).toFixed(2)} s of ` +
          `${wall(before, after).toFixed(2)} s in all`);
    check(after.soundLagMostMs <= 250 && Math.abs(after.soundLagMs) <= 250,
          `${name}: shown again, the sound is in step`, `${after.soundLagMs.toFixed(0)} ms behind now, ` +
          `at most ${after.soundLagMostMs.toFixed(0)} ms`);
    if (pauses) {
      await page.click('#pause');
      const pausedAt = await statsOf(page);
      await sleep(2000);
      const stillPaused = await statsOf(page);
      await page.focus('#monitor');
      await page.keyboard.press('Space');
      await sleep(1000);
      const goneOn = await statsOf(page);
      check(ran(pausedAt, stillPaused) < 0.05 && ran(stillPaused, goneOn) > 0.5,
            'the pause button stops the machine and Space on the monitor lets it go on',
            `${ran(pausedAt, stillPaused).toFixed(3)} s paused, then ${ran(stillPaused, goneOn).toFixed(2)} s`);
    }
  }
  // paused in the address: the show starts paused, and Resume lets it go on.
  await page.goto(`${url}?paused`);
  await ready(page);
  await page.click('#start');
  await sleep(2000);
  const held = await statsOf(page);
  await page.click('#pause');
  await sleep(1500);
  const going = await statsOf(page);
  check(held.machineSeconds < 0.1 && going.machineSeconds > 1, '?paused starts the show paused until Resume',
        `${held.machineSeconds.toFixed(2)} s after 2 s, ${going.machineSeconds.toFixed(2)} s after Resume`);

  // The chapter keys start the show afresh at another row of its script:
  // PageUp from the last row to the one before it, Home to the beginning.
  await page.goto(`${url}?start=6.1&card=none`);
  await ready(page);
  await page.click('#start');
  await page.waitForFunction(() => window.vornStats.firstFrameMs !== null, null, { timeout: 30000 });
  await page.focus('#monitor');
  await page.keyboard.press('PageUp');
  await page.waitForFunction(() => location.search.includes('start=5.') && document.documentElement.dataset.state ===
                             'running', null, { timeout: 30000 });
  const previous = await page.evaluate(() => location.search);
  await sleep(2000);  // past the show's start-up, where it has no keyboard handler yet
  await page.focus('#monitor');
  await page.keyboard.press('Home');
  await page.waitForFunction(() => !location.search.includes('start=') &&
                             document.documentElement.dataset.state === 'running', null, { timeout: 30000 });
  const first = await page.evaluate(() => location.search);
  check(true, 'PageUp goes to the previous row and Home to the beginning, playing on',
        `${previous}, then ${first || 'the plain address'}`);
}

// At a laptop's, a desktop's and a phone's screen, the monitor, the console
// and every control are inside the viewport, the console at device pixels;
// on the phone, Stop ends the show by touch.
async function layouts(browser, url) {
  const viewports = [
    { name: '1280 x 800', width: 1280, height: 800, dpr: 1 },
    { name: '1920 x 1080', width: 1920, height: 1080, dpr: 1 },
    { name: '390 x 844 at DPR 3', width: 390, height: 844, dpr: 3, phone: true },
  ];
  for (const v of viewports) {
    const context = await browser.newContext({ viewport: { width: v.width, height: v.height },
                                               deviceScaleFactor: v.dpr, isMobile: v.phone, hasTouch: v.phone });
    const page = await context.newPage();
    const outside = (ids) => page.evaluate((list) => list.filter((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return !(r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight);
    }), ids);
    await page.goto(url);
    await ready(page);
    const before = await outside(['monitor', 'console', 'message', 'start', 'fullscreen']);
    check(before.length === 0, `${v.name}: before the start, everything is in view`, before.join(', '));
    const sizes = await page.evaluate(() => {
      const m = document.getElementById('monitor').getBoundingClientRect(), c = document.getElementById('console');
      return { aspect: m.width / m.height, device: c.getBoundingClientRect().width * devicePixelRatio, width: c.width };
    });
    check(Math.abs(sizes.aspect - 4 / 3) < 0.01 && Math.abs(sizes.device - sizes.width) < 0.5 && sizes.width % 640 === 0,
          `${v.name}: the monitor is 4:3 and the console at device pixels`,
          `${sizes.aspect.toFixed(3)}, ${sizes.width} pixels on ${sizes.device.toFixed(1)} device pixels`);
    await (v.phone ? page.tap('#start') : page.click('#start'));
    const running = await outside(['monitor', 'console', 'pause', 'stop', 'fullscreen']);
    check(running.length === 0, `${v.name}: while it plays, everything is in view`, running.join(', '));
    await page.waitForFunction(() => window.vornStats.firstFrameMs !== null, null, { timeout: 30000 });
    await (v.phone ? page.tap('#stop') : page.click('#stop'));
    await ended(page, 30000);
    const after = await outside(['monitor', 'console', 'again', 'fullscreen']);
    check(await stateOf(page) === 'ended' && after.length === 0, `${v.name}: Stop ends the show, Play again in view`,
          after.join(', '));
    await context.close();
  }
}

// After a visit, the page loads without its server, and it can be
// installed: a manifest with the show's icon.
async function offline(browser, url, server) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await ready(page);
  const manifest = await page.evaluate(async () => {
    const m = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    const icons = [];
    for (const icon of m.icons) icons.push({ ...icon, type: (await fetch(icon.src)).headers.get('content-type') });
    return { ...m, icons };
  });
  check(manifest.name === 'Vorn' && manifest.icons.some((i) => i.sizes === '256x256' && i.type === 'image/png'),
        'the web app manifest names the show and its icon', JSON.stringify(manifest.icons.map((i) => i.sizes)));
  await page.evaluate(() => navigator.serviceWorker.ready);
  server.kill();
  await sleep(200);
  await page.reload();
  await ready(page).catch(() => {});
  check(await stateOf(page) === 'ready', 'without the server, the page loads from its service worker');
  await context.close();
}

async function main() {
  // What is served, compressed as the server sends it.
  let served = 0;
  for (const name of readdirSync(webDir))
    if (/\.(html|js|css|wasm|data)$/.test(name))
      served += gzipSync(readFileSync(join(webDir, name)), { level: 9 }).length;
  check(served <= kBudgetBytes, 'the whole download fits 2 MB gzip-compressed', `${served} bytes`);

  const { server, url } = await serve(webDir);
  const browser = await chromium.launch(launchOptions());
  try {
    await serving(url);
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));

    // Bad addresses: the one-line message, and nothing starts.
    const bad = [
      ['time=sometimes', 'vorn: --time: expected real or virtual'],
      ['press=esc@soon', "vorn: --press: bad time 'soon'"],
      ['record=%2Ftmp%2Fx', "vorn: unknown option 'record' in the address"],
      ['machine=sb_irq%3D99', "vorn: --machine: bad value '99' for sb_irq (0..15)"],
      ['start=7.1', 'vorn: --start: the script has no row 7.1 (its rows run from 1.1 to 6.1)'],
      ['background=sometimes', "vorn: background in the address: expected play or pause, not 'sometimes'"],
      // Long values are shown clipped, long addresses refused, and nothing overflows.
      ['k'.repeat(4000), `vorn: unknown option '${'k'.repeat(80)}…' in the address (`],
      [`press=esc@${'9'.repeat(2000)}`, `vorn: --press: bad time '${'9'.repeat(80)}…'`],
      [`tail=${'a'.repeat(300000)}`, 'vorn: the address is 300005 characters long; the page takes at most 4096'],
    ];
    for (const [query, text] of bad) {
      const shown = query.length > 40 ? `${query.slice(0, 30)}… (${query.length} characters)` : query;
      await page.goto(`${url}?${query}`);
      await ended(page, 20000);
      const message = await page.textContent('#message');
      check(message.startsWith(text) && message.length < 300, `?${shown} shows its message`, message.slice(0, 200));
      check(await page.isDisabled('#start'), `?${shown} does not start`);
      const wide = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      check(wide <= 0, `?${shown} keeps the page in the window`, `${wide} px wider`);
    }

    // Runs in virtual time against the desktop with the same options.
    const scenarios = [
      { query: 'press=esc@30', args: ['--press=esc@30'], again: true },
      { query: 'machine=cpu%3D486', args: ['--machine=cpu=486'] },  // a start-up check fails: status 1
      // The colour view: the VGA's 320 x 200 picture through the show's colour table.
      { query: 'view=colour&press=esc@20', args: ['--view=colour', '--press=esc@20'] },
      // Only the page's 640 x 200 picture area, at the shape it had on the 4:3 monitor (a page pixel 29:45).
      { query: 'frame=picture&press=esc@20', args: ['--frame=picture', '--press=esc@20'],
        aspect: (640 * 29) / (200 * 45) },
      // From the last row on: reached in virtual time, the sound from the row's moment.
      { query: 'start=6.1&press=esc@1198', args: ['--start=6.1', '--press=esc@1198'] },
      { query: 'card=none&phosphor=amber&fps=25&press=esc@12&tail=3', args: ['--card=none', '--phosphor=amber',
                                                                             '--fps=25', '--press=esc@12', '3'] },
      // The explorer, paused at a camera of its own.
      { query: 'explore=25&camera=-300%2C-200%2C-900%2C35500%2C2000%2C35900&paused&press=esc@4',
        args: ['--explore=25', '--camera=-300,-200,-900,35500,2000,35900', '--paused', '--press=esc@4'] },
    ];
    for (const { query, args, again, aspect = 4 / 3 } of scenarios) {
      const want = desktop(['--time=virtual', ...args]);
      await page.goto(`${url}?time=virtual&${query}&screen-dump&status`);
      await page.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
      await page.click('#start');
      // The monitor must show a picture while the show runs, not only at the end.
      const lit = await page.waitForFunction(() => {
        const c = document.getElementById('monitor');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) return true;
        return document.documentElement.dataset.state === 'ended' ? 'ended first' : false;
      }, null, { timeout: 60000, polling: 50 }).then((h) => h.jsonValue());
      if (want.screen.rgb.some((v) => v)) check(lit === true, `${query}: the monitor shows the show while it runs`);
      await ended(page, 120000);

      const status = await page.textContent('#status').catch(() => null);
      check(status === want.status, `${query}: the exit status is the desktop's`, `${status} / ${want.status}`);

      const digest = await page.textContent('#audio-sha256').catch(() => null);
      check(digest === want.digest, `${query}: the sound's digest is the desktop recording's`, digest);

      const src = await page.getAttribute('#screen-dump', 'src').catch(() => null);
      check(Boolean(src && src.startsWith('data:image/png;base64,')), `${query}: the screen dump is a PNG data URL`);
      if (src) {
        const web = pngPixels(Buffer.from(src.slice(src.indexOf(',') + 1), 'base64'));
        let differ = 0;
        if (web.rgb.length === want.screen.rgb.length)
          for (let i = 0; i < web.rgb.length; i += 3)
            differ += web.rgb[i] !== want.screen.rgb[i] || web.rgb[i + 1] !== want.screen.rgb[i + 1] ||
                      web.rgb[i + 2] !== want.screen.rgb[i + 2];
        check(web.width === want.screen.width && web.height === want.screen.height && differ === 0,
              `${query}: the screen dump is the desktop's pixel for pixel`,
              `${web.width} x ${web.height}, ${differ} differ`);
      }

      // The monitor's canvas ends on the same picture: lit where the dump is
      // lit (the dump of the monochrome page is black and white, the canvas in
      // the phosphor's colour).
      const canvas = await page.evaluate(() => {
        const c = document.getElementById('monitor');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let rgb = '';
        for (let i = 0; i < d.length; i += 4) rgb += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
        return { width: c.width, height: c.height, rgb };
      });
      let canvasDiffer = 0;
      const colour = query.includes('view=colour');
      for (let i = 0; i < want.screen.rgb.length && canvas.rgb.length === want.screen.rgb.length; i += 3) {
        const got = [0, 1, 2].map((k) => canvas.rgb.charCodeAt(i + k)), dump = want.screen.rgb.subarray(i, i + 3);
        canvasDiffer += colour ? got.some((v, k) => v !== dump[k]) : got.some((v) => v) !== dump.some((v) => v);
      }
      check(canvas.width === want.screen.width && canvas.rgb.length === want.screen.rgb.length && canvasDiffer === 0,
            `${query}: the monitor's canvas ends on the desktop's picture`,
            `${canvas.width} x ${canvas.height}, ${canvasDiffer} differ`);

      const shape = await page.evaluate(() => {
        const r = document.getElementById('monitor').getBoundingClientRect();
        return r.width / r.height;
      });
      check(Math.abs(shape - aspect) < 0.01, `${query}: the monitor is shown at the monitor's shape`,
            `${shape.toFixed(3)} (want ${aspect.toFixed(3)})`);

      // The console ends as the desktop's did: its last screen is the end of
      // the desktop's transcript, glyph for glyph.
      const shown = await page.evaluate(() => window.vornConsoleText());
      while (shown.length && shown[shown.length - 1] === '') shown.pop();
      const tail = want.transcript.slice(-shown.length);
      check(shown.length > 0 && JSON.stringify(shown) === JSON.stringify(tail),
            `${query}: the console's last screen is the desktop's`, JSON.stringify(shown.slice(-1)));
      if (again) await consoleGlyphs(page);

      if (again) {
        // Again, on a fresh instance of the module: the same show to the byte.
        await page.click('#again');
        await ended(page, 120000);
        const second = await page.textContent('#audio-sha256').catch(() => null);
        check(second === want.digest, `${query}: the button plays the show again, the same`, second);
      }
    }

    // A key on the page reaches the show: Escape ends it long before its end.
    await page.goto(`${url}?time=virtual&status`);
    await page.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
    await page.click('#start');
    await page.waitForFunction(() => window.vornStats.firstFrameMs !== null, null, { timeout: 60000 });
    await page.keyboard.down('Escape');
    await page.waitForTimeout(100);
    await page.keyboard.up('Escape');
    await ended(page, 60000);
    const seconds = await page.evaluate(() => window.vornStats.soundSeconds);
    check((await page.textContent('#status').catch(() => null)) === '0' && seconds > 0 && seconds < 60,
          'Escape pressed on the page ends the show', `at ${seconds} s of the show`);

    // Real time: the start-up report shows on the console while the show
    // runs, and the card's bytes go to Web Audio.
    await page.goto(`${url}?press=esc@4&status`);
    await page.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
    await page.click('#start');
    const reportWhileRunning = await page.waitForFunction(() => {
      if (document.documentElement.dataset.state !== 'running') return 'ended first';
      return window.vornConsoleText().some((row) => row.startsWith('Vorn_System:'));
    }, null, { timeout: 20000, polling: 20 }).then((h) => h.jsonValue());
    check(reportWhileRunning === true, 'in real time the start-up report shows while the show runs');
    await ended(page, 60000);
    const heard = await page.evaluate(() => window.vornStats.soundHeardSeconds);
    check((await page.textContent('#status').catch(() => null)) === '0' && heard > 0,
          'in real time the card is heard through Web Audio', `${heard.toFixed(2)} s`);

    // The explorer in real time: the wheel over the picture steps the focal
    // distance, as the explorer's status line on the console says, and
    // Escape (the pointer not locked) leaves.
    await page.goto(`${url}?explore=1&status`);
    await page.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
    await page.click('#start');
    await page.waitForFunction(() => window.vornStats.firstFrameMs !== null, null, { timeout: 60000 });
    await page.hover('#monitor');
    await page.mouse.wheel(0, -100);
    const stepped = await page.waitForFunction(
      () => window.vornConsoleText().some((row) => row.includes('SCENE 1  ROW 1.1  FOCAL 250')), null,
      { timeout: 20000, polling: 20 }).then(() => true, () => false);
    check(stepped, 'explore: the wheel steps the focal distance from 128 to 250');
    await page.keyboard.down('Escape');
    await page.waitForTimeout(100);
    await page.keyboard.up('Escape');
    await ended(page, 60000);
    check((await page.textContent('#status').catch(() => null)) === '0', 'explore: Escape leaves');

    // Touch, with the scene clock stopped so that only the camera changes
    // the picture: one finger dragged turns the view, two fingers pushed up
    // walk forward.
    const touchPage = await browser.newPage({ hasTouch: true, viewport: { width: 1400, height: 1000 } });
    touchPage.on('pageerror', (e) => errors.push(e.message));
    await touchPage.goto(`${url}?explore=1&paused&card=none`);
    await touchPage.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
    await touchPage.click('#start');
    await touchPage.waitForFunction(() => window.vornStats.firstFrameMs !== null, null, { timeout: 60000 });
    await touchPage.locator('#monitor').scrollIntoViewIfNeeded();
    const box = await touchPage.locator('#monitor').boundingBox();
    const cdp = await touchPage.context().newCDPSession(touchPage);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([x, y], id) => ({ x: box.x + x, y: box.y + y, id })) });
    const pictureSum = () => touchPage.evaluate(() => {
      const c = document.getElementById('monitor');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let sum = 0;
      for (let i = 0; i < d.length; i += 4) sum = (sum * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) >>> 0;
      return sum;
    });
    await touchPage.waitForTimeout(3500);  // the status line's three seconds
    const still = await pictureSum();
    await touch('touchStart', [[200, 150]]);
    for (let x = 210; x <= 300; x += 10) await touch('touchMove', [[x, 150]]);
    await touch('touchEnd', []);
    await touchPage.waitForTimeout(300);
    const turned = await pictureSum();
    check(turned !== still, 'explore: one finger dragged across the picture turns the view');
    await touch('touchStart', [[150, 200], [250, 200]]);
    await touch('touchMove', [[150, 120], [250, 120]]);
    await touchPage.waitForTimeout(500);
    await touch('touchEnd', []);
    await touchPage.waitForTimeout(300);
    check((await pictureSum()) !== turned, 'explore: two fingers pushed up walk forward');
    await touchPage.keyboard.press('Escape');
    await ended(touchPage, 60000);

    await keysAndSound(page, url);
    await hiddenAndPaused(page, url);
    await page.goto('about:blank');  // the show that plays on would share the measured renderer
    check(errors.length === 0, 'no script errors on the page', errors.join('; '));
    await soundRefused(browser, url);
    await pacing(browser, url);
    await layouts(browser, url);
    await offline(browser, url, server);
  } finally {
    await browser.close();
    server.kill();
  }
}

main().then(() => {
  console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}, (error) => {
  console.error(`FAIL ${error.stack || error}`);
  process.exit(1);
});
