// What the browser test and the measurements share: the system's Chromium
// for playwright-core (no browser is downloaded; CHROMIUM names another one,
// otherwise chromium or chromium-browser on PATH), the page's own server on
// a free port of 127.0.0.1, and the renderers' CPU time.
import { spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    try {
      accessSync(join(dir, name), constants.X_OK);
      return join(dir, name);
    } catch {}
  }
  return null;
}

export function launchOptions() {
  const executablePath = process.env.CHROMIUM || onPath('chromium') || onPath('chromium-browser');
  if (!executablePath) throw new Error('no Chromium: install the chromium package or set CHROMIUM');
  return {
    executablePath,
    headless: true,
    // Playwright adds --no-sandbox itself when it runs as root.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  };
}

// Serves the folder webDir (build/web); resolves to the server and its address.
export function serve(webDir) {
  return new Promise((resolve, reject) => {
    const server = spawn(process.execPath, [join(here, '../../host/web/serve.mjs'), webDir, '0'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.on('data', (chunk) => {
      const port = /127\.0\.0\.1:(\d+)/.exec(String(chunk));
      if (port) resolve({ server, url: `http://127.0.0.1:${port[1]}/` });
    });
    server.on('exit', (code) => reject(new Error(`the server ended (${code})`)));
  });
}

// The sum of the CPU seconds of the browser's renderer processes.
export async function rendererSeconds(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  return processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
}
