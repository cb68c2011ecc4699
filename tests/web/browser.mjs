// The system's Chromium for playwright-core: no browser is downloaded.
// CHROMIUM names another one; otherwise chromium (or chromium-browser) on PATH.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';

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
