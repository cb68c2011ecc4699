// Figures of the web page, for the record (not a test: nothing here fails on
// a number). Run by run.sh --measure after the test's build.
//   node measure.mjs BUILD_WEB DESKTOP_PROGRAM [SECONDS]
// - the download as served, gzip-compressed;
// - the time from opening the page to the first lit picture on the monitor
//   in virtual time (the start button clicked as soon as it is enabled);
// - in real time and flat out (max-fps=0 in the page), the frame rate the
//   show reports in its closing lines after SECONDS of the show, in the
//   browser and on the desktop, and the sound's late starts in the browser;
// - in real time at the page's default pacing (a frame a display refresh),
//   the frames drawn, the renderer processes' CPU time over the wall time,
//   and how far the sound was behind the picture at most.
import { execFileSync } from 'node:child_process';
import { get } from 'node:http';
import { readdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { chromium } from 'playwright-core';
import { launchOptions, rendererSeconds, serve } from './browser.mjs';

const [webDir, desktopProgram, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 30);

const servedBytes = (url) => new Promise((resolve, reject) => {
  get(url, { headers: { 'Accept-Encoding': 'gzip' } }, (response) => {
    let n = 0;
    response.on('data', (chunk) => { n += chunk.length; });
    response.on('end', () => resolve(n));
  }).on('error', reject);
});

const fpsLine = (lines) => lines.find((l) => /\d+ fps/.test(l)) || '(no frame rate line)';

async function main() {
  const { server, url } = await serve(webDir);
  const browser = await chromium.launch(launchOptions());
  try {
    let total = 0;
    for (const name of readdirSync(webDir).filter((n) => /\.(html|js|css|wasm|data)$/.test(n)).sort()) {
      const n = await servedBytes(url + name);
      total += n;
      console.log(`served ${name}: ${n} bytes gzip`);
    }
    console.log(`served in all: ${total} bytes (${(total / 1048576).toFixed(2)} MiB) gzip`);

    const firsts = [];
    for (let run = 0; run < 3; ++run) {
      const page = await browser.newPage();
      await page.goto(`${url}?time=virtual&press=esc@10`);
      await page.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
      await page.click('#start');
      await page.waitForFunction(() => window.vornStats.firstFrameMs !== null, null, { timeout: 60000 });
      firsts.push(await page.evaluate(() => window.vornStats.firstFrameMs));
      await page.close();
    }
    const shown = firsts.map((t) => t.toFixed(0)).join(', ');
    console.log(`first lit picture after opening the page (virtual time): ${shown} ms`);

    const page = await browser.newPage();
    await page.goto(`${url}?press=esc@${seconds}&max-fps=0`);
    await page.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
    await page.click('#start');
    await page.waitForFunction(() => document.documentElement.dataset.state === 'ended', null,
                               { timeout: (seconds + 60) * 1000 });
    const stats = await page.evaluate(() => window.vornStats);
    console.log(`browser, real time flat out, ${seconds} s: ${fpsLine(await page.evaluate(() => window.vornConsoleText()))}; ` +
                `${stats.turns} turns to the browser, ${stats.soundHeardSeconds.toFixed(2)} s of sound played of ` +
                `${stats.soundSeconds.toFixed(2)} s, ${stats.soundGaps} late sound starts`);
    const desktop = execFileSync(desktopProgram, ['--display=none', '--audio=none', `--press=esc@${seconds}`],
                                 { cwd: dirname(desktopProgram), encoding: 'utf8' });
    console.log(`desktop, real time flat out, ${seconds} s: ${fpsLine(desktop.split('\n'))}`);
    await page.close();

    const paced = await browser.newPage();
    await paced.goto(`${url}?press=esc@${seconds}`);
    await paced.waitForFunction(() => document.documentElement.dataset.state === 'ready', null, { timeout: 20000 });
    const cpuBefore = await rendererSeconds(browser), wallBefore = Date.now();
    await paced.click('#start');
    await paced.waitForFunction(() => document.documentElement.dataset.state === 'ended', null,
                                { timeout: (seconds + 60) * 1000 });
    const cpu = (await rendererSeconds(browser)) - cpuBefore, wall = (Date.now() - wallBefore) / 1000;
    const s2 = await paced.evaluate(() => window.vornStats);
    console.log(`browser, real time paced, ${seconds} s: ${fpsLine(await paced.evaluate(() => window.vornConsoleText()))}; ` +
                `${s2.frames} frames drawn in ${wall.toFixed(1)} s, renderer CPU ${cpu.toFixed(2)} s ` +
                `(${((100 * cpu) / wall).toFixed(1)} % of a core), sound at most ${s2.soundLagMostMs?.toFixed(0)} ms ` +
                `behind the picture`);
    const desktopPaced = execFileSync(desktopProgram, ['--display=none', '--audio=none', '--max-fps=60',
                                                       `--press=esc@${seconds}`],
                                      { cwd: dirname(desktopProgram), encoding: 'utf8' });
    console.log(`desktop, real time --max-fps=60, ${seconds} s: ${fpsLine(desktopPaced.split('\n'))}`);
  } finally {
    await browser.close();
    server.kill();
  }
}

main().catch((error) => { console.error(error.stack || error); process.exit(1); });
