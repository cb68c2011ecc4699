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
import { launchOptions, serve } from './browser.mjs';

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
    ];
    for (const [query, text] of bad) {
      await page.goto(`${url}?${query}`);
      await ended(page, 20000);
      const message = await page.textContent('#message');
      check(message.startsWith(text), `?${query} shows its message`, message);
      check(await page.isDisabled('#start'), `?${query} does not start`);
    }

    // Runs in virtual time against the desktop with the same options.
    const scenarios = [
      { query: 'press=esc@30', args: ['--press=esc@30'], again: true },
      { query: 'machine=cpu%3D486', args: ['--machine=cpu=486'] },  // a start-up check fails: status 1
      // The colour view: the VGA's 320 x 200 picture through the show's colour table.
      { query: 'view=colour&press=esc@20', args: ['--view=colour', '--press=esc@20'] },
      // From the last row on: reached in virtual time, the sound from the row's moment.
      { query: 'start=6.1&press=esc@1198', args: ['--start=6.1', '--press=esc@1198'] },
      { query: 'card=none&phosphor=amber&fps=25&press=esc@12&tail=3', args: ['--card=none', '--phosphor=amber',
                                                                             '--fps=25', '--press=esc@12', '3'] },
      // The explorer, paused at a camera of its own.
      { query: 'explore=25&camera=-300%2C-200%2C-900%2C35500%2C2000%2C35900&paused&press=esc@4',
        args: ['--explore=25', '--camera=-300,-200,-900,35500,2000,35900', '--paused', '--press=esc@4'] },
    ];
    for (const { query, args, again } of scenarios) {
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

      // The console ends as the desktop's did: its last screen is the end of
      // the desktop's transcript, glyph for glyph.
      const shown = await page.evaluate(() => window.vornConsoleText());
      while (shown.length && shown[shown.length - 1] === '') shown.pop();
      const tail = want.transcript.slice(-shown.length);
      check(shown.length > 0 && JSON.stringify(shown) === JSON.stringify(tail),
            `${query}: the console's last screen is the desktop's`, JSON.stringify(shown.slice(-1)));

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

    check(errors.length === 0, 'no script errors on the page', errors.join('; '));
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
