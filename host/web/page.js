// The page around vorn.wasm: the monitor and the console on canvases, the
// card's bytes through Web Audio, keys to the emulated keyboard, and the
// test hooks. The address's query string goes to the show's own option
// parser as it is; nothing of it is run or put into the page as markup.
'use strict';

(() => {
  const query = location.search.replace(/^\?/, '');
  const $ = (id) => document.getElementById(id);
  const monitor = $('monitor'), consoleCanvas = $('console'), message = $('message');
  const startButton = $('start'), againButton = $('again'), fullscreenButton = $('fullscreen');
  const results = $('results');

  // Measurements for the tests and the curious: the first lit picture in
  // milliseconds since the page opened, the sound's late starts, the seconds
  // of sound given to Web Audio, the turns given to the browser, and the
  // length of the show's sound track at the end.
  const stats = (window.vornStats = {
    firstFrameMs: null, soundGaps: 0, soundHeardSeconds: 0, turns: 0, soundSeconds: null,
  });

  let instance = null;   // the running module
  let state = 'loading'; // loading, ready, running, ended, failed
  let glyphs = [];       // code page 437 as text, from the show's own table

  const setState = (next) => {
    state = next;
    document.documentElement.dataset.state = next;
  };

  const say = (text, isError = false) => {
    message.textContent = text;
    message.classList.toggle('error', isError);
  };

  // ---- the monitor -------------------------------------------------------

  // The canvas takes the picture's own size: the 720 x 348 page, or the
  // VGA's 320 x 200 in the colour view; the style keeps it at 4:3.
  const monitorContext = monitor.getContext('2d');
  let monitorImage = monitorContext.createImageData(monitor.width, monitor.height);
  let monitorPixels = new Uint32Array(monitorImage.data.buffer);

  function picture(rgb, width, height) {
    if (width !== monitor.width || height !== monitor.height) {
      monitor.width = width;
      monitor.height = height;
      monitorImage = monitorContext.createImageData(width, height);
      monitorPixels = new Uint32Array(monitorImage.data.buffer);
    }
    let lit = 0;
    for (let i = 0, j = 0; i < width * height; ++i, j += 3) {
      const r = rgb[j], g = rgb[j + 1], b = rgb[j + 2];
      lit |= r | g | b;
      monitorPixels[i] = 0xff000000 | (b << 16) | (g << 8) | r;
    }
    monitorContext.putImageData(monitorImage, 0, 0);
    if (lit && stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
  }

  // ---- the console -------------------------------------------------------

  // The colours of the colour adapter, by attribute nibble.
  const kColours = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
                    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];
  const kCellWidth = 8, kCellHeight = 12, kColumns = 80;
  const consoleContext = consoleCanvas.getContext('2d');
  let shownCells = new Uint8Array(0), shownRows = 0;

  function console_(cells, rows) {
    if (rows !== shownRows) {
      shownRows = rows;
      consoleCanvas.height = rows * kCellHeight;
      shownCells = new Uint8Array(rows * kColumns * 2).fill(0xff);  // every cell drawn anew
    }
    const c = consoleContext;
    c.font = `${kCellHeight}px "DejaVu Sans Mono", "Courier New", monospace`;
    c.textBaseline = 'top';
    for (let i = 0; i < rows * kColumns; ++i) {
      const character = cells[2 * i], attribute = cells[2 * i + 1];
      if (shownCells[2 * i] === character && shownCells[2 * i + 1] === attribute) continue;
      shownCells[2 * i] = character;
      shownCells[2 * i + 1] = attribute;
      const x = (i % kColumns) * kCellWidth, y = Math.floor(i / kColumns) * kCellHeight;
      c.fillStyle = kColours[(attribute >> 4) & 7];
      c.fillRect(x, y, kCellWidth, kCellHeight);
      if (character === 0 || character === 0x20) continue;
      c.fillStyle = kColours[attribute & 15];
      c.save();
      c.beginPath();
      c.rect(x, y, kCellWidth, kCellHeight);
      c.clip();
      c.fillText(glyphs[character], x, y, kCellWidth);
      c.restore();
    }
  }

  // The console as text, one string a row (for the tests and for copying).
  window.vornConsoleText = () => {
    const rows = [];
    for (let r = 0; r < shownRows; ++r) {
      let line = '';
      for (let col = 0; col < kColumns; ++col) line += glyphs[shownCells[2 * (r * kColumns + col)]] || ' ';
      rows.push(line.replace(/\s+$/, ''));
    }
    return rows;
  };

  // ---- sound -------------------------------------------------------------

  // The card's bytes are laid on the audio clock by their place in the
  // show's sound track (sample k is played k / rate seconds after the
  // machine's start), a little behind the picture so that the page's turns
  // can come late without a gap. Bytes that come too late anyway are left
  // out, keeping the sound in step, and the delay grows a little.
  const kLatencySeconds = 0.05, kMostLatencySeconds = 0.25, kLatencyStep = 0.025;
  let audio = null, trackStart = null, latency = kLatencySeconds;

  function sound(bytes, rate, firstSample, machineSeconds) {
    if (!audio) return;
    if (trackStart === null) trackStart = audio.currentTime + latency - machineSeconds;
    let at = trackStart + firstSample / rate, skip = 0;
    if (at < audio.currentTime) {
      // The first bytes hold the silence from the machine's start: not a gap.
      if (firstSample > 0) {
        ++stats.soundGaps;
        const more = Math.min(kLatencyStep, kMostLatencySeconds - latency);
        latency += more;
        trackStart += more;
        at += more;
      }
      skip = Math.max(0, Math.ceil((audio.currentTime - at) * rate));
      at += skip / rate;
    }
    if (skip >= bytes.length) return;
    const buffer = audio.createBuffer(1, bytes.length - skip, rate);
    const samples = buffer.getChannelData(0);
    for (let i = skip; i < bytes.length; ++i) samples[i - skip] = (bytes[i] - 128) / 128;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(at);
    stats.soundHeardSeconds += buffer.duration;
  }

  // ---- turns, keys, the end ----------------------------------------------

  // The browser's turn: a task of its own, without the clamping of timers.
  const channel = new MessageChannel();
  let wake = null;
  channel.port1.onmessage = () => { const w = wake; wake = null; if (w) w(); };
  function yieldToBrowser() {
    ++stats.turns;
    return new Promise((resolve) => { wake = resolve; channel.port2.postMessage(0); });
  }

  function hex(buffer) {
    return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function addResult(tag, id, set) {
    const element = document.createElement(tag);
    element.id = id;
    set(element);
    results.append(element);
  }

  async function ended(status, statusHook, soundBytes, rate, screenDumpPath) {
    const failed = state === 'failed';
    stats.soundSeconds = rate ? soundBytes.length / rate : 0;
    if (!failed) say(`The show has ended (status ${status}).`);
    if (screenDumpPath) {
      const png = instance.FS.readFile(screenDumpPath);
      let text = '';
      for (let i = 0; i < png.length; i += 0x8000) text += String.fromCharCode.apply(null, png.subarray(i, i + 0x8000));
      addResult('img', 'screen-dump', (img) => {
        img.alt = 'The final page';
        img.src = 'data:image/png;base64,' + btoa(text);
      });
    }
    if (statusHook) {
      addResult('output', 'status', (o) => { o.textContent = String(status); });
      const digest = await crypto.subtle.digest('SHA-256', soundBytes);
      addResult('output', 'audio-sha256', (o) => { o.textContent = hex(digest); });
    }
    againButton.hidden = failed;
    setState(failed ? 'failed' : 'ended');
  }

  const page = {
    yieldToBrowser,
    picture,
    console: console_,
    sound,
    message: (text) => { setState('failed'); say(text, true); },
    ended: (...args) => { ended(...args); },
  };

  // ---- the explorer ------------------------------------------------------

  // With explore in the address: the mouse looks about while the pointer is
  // locked to the picture (a click locks it, Escape frees it and a second
  // Escape reaches the explorer, which leaves), the wheel steps the focal
  // distance, F12 saves the picture; on a touch screen one finger drags the
  // view about and two fingers move (away from the start: forward, toward it:
  // back, sideways: left and right).
  const exploring = /(^|&)explore(=|&|$)/.test(query);
  let unlockedAt = -1e9, escapeSwallowed = false;
  const send = (code, pressed) => instance.ccall('vorn_web_key', null, ['string', 'number'], [code, pressed ? 1 : 0]);
  const look = (dx, dy) => instance.ccall('vorn_web_mouse', null, ['number', 'number'], [Math.round(dx), Math.round(dy)]);
  const locked = () => document.pointerLockElement === monitor;

  document.addEventListener('pointerlockchange', () => { if (!locked()) unlockedAt = performance.now(); });
  monitor.addEventListener('click', () => { if (exploring && state === 'running' && !locked()) monitor.requestPointerLock(); });
  document.addEventListener('mousemove', (e) => { if (state === 'running' && locked()) look(e.movementX, e.movementY); });
  monitor.addEventListener('wheel', (e) => {
    if (!exploring || state !== 'running' || e.deltaY === 0) return;
    e.preventDefault();
    const code = e.deltaY < 0 ? 'NumpadAdd' : 'NumpadSubtract';
    send(code, true);
    send(code, false);
  }, { passive: false });

  function screenshot() {
    monitor.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'vorn-explore.png';
      link.click();
      URL.revokeObjectURL(link.href);
    }, 'image/png');
  }

  // The Escape that frees the pointer stays with the page, down and up.
  function takenByExplorer(event, pressed) {
    if (event.code === 'F12') {
      if (pressed && !event.repeat) screenshot();
      return true;
    }
    if (event.code !== 'Escape') return false;
    if (pressed && (locked() || performance.now() - unlockedAt < 250)) {
      if (locked()) document.exitPointerLock();
      escapeSwallowed = true;
      return true;
    }
    if (escapeSwallowed) {
      if (!pressed) escapeSwallowed = false;
      return true;
    }
    return false;
  }

  const kMoveThreshold = 24;  // CSS pixels of two fingers' travel before they move the camera
  let touches = new Map(), twoStart = null, heldByTouch = new Set();
  const midpoint = () => {
    const [a, b] = [...touches.values()];
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
  };
  function holdTouchKeys(wanted) {
    for (const code of heldByTouch) if (!wanted.has(code)) send(code, false);
    for (const code of wanted) if (!heldByTouch.has(code)) send(code, true);
    heldByTouch = wanted;
  }
  function onTouch(event) {
    if (!exploring || state !== 'running') return;
    event.preventDefault();
    const before = new Map(touches);
    touches = new Map([...event.touches].map((t) => [t.identifier, { x: t.clientX, y: t.clientY }]));
    if (touches.size === 1) {
      twoStart = null;
      holdTouchKeys(new Set());
      const [id, now] = [...touches.entries()][0];
      const was = before.get(id);
      if (was) look(now.x - was.x, now.y - was.y);
    } else if (touches.size === 2) {
      if (!twoStart || before.size !== 2) twoStart = midpoint();
      const m = midpoint(), dx = m.x - twoStart.x, dy = m.y - twoStart.y, wanted = new Set();
      if (dy < -kMoveThreshold) wanted.add('KeyW');
      if (dy > kMoveThreshold) wanted.add('KeyS');
      if (dx < -kMoveThreshold) wanted.add('KeyA');
      if (dx > kMoveThreshold) wanted.add('KeyD');
      holdTouchKeys(wanted);
    } else {
      twoStart = null;
      holdTouchKeys(new Set());
    }
  }
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
    monitor.addEventListener(type, onTouch, { passive: false });

  function key(event, pressed) {
    const browserKey = event.ctrlKey || event.metaKey || event.altKey || /^F\d+$/.test(event.code);
    if (state !== 'running') {
      if (pressed && state === 'ready' && !event.repeat && !browserKey) { event.preventDefault(); start(); }
      return;
    }
    if (event.code === 'F11') {
      event.preventDefault();
      if (pressed && !event.repeat) toggleFullscreen();
      return;
    }
    // The show has the keys; the browser keeps its shortcuts with Ctrl and the system key.
    if (!event.ctrlKey && !event.metaKey) event.preventDefault();
    if (exploring && takenByExplorer(event, pressed)) return;
    instance.ccall('vorn_web_key', null, ['string', 'number'], [event.code, pressed ? 1 : 0]);
  }
  document.addEventListener('keydown', (e) => key(e, true));
  document.addEventListener('keyup', (e) => key(e, false));
  // A key let go while the page had no focus would stay down.
  window.addEventListener('blur', () => {
    if (state === 'running') instance.ccall('vorn_web_release_keys', null, [], []);
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch(() => {});
  }
  fullscreenButton.addEventListener('click', toggleFullscreen);

  // ---- starting ----------------------------------------------------------

  async function load() {
    setState('loading');
    instance = await createVorn({
      page,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
    const problem = instance.ccall('vorn_web_check', 'string', ['string'], [query]);
    if (problem) {
      setState('failed');
      say(problem, true);
      return false;
    }
    if (!glyphs.length) glyphs = instance.UTF8ToString(instance._vorn_web_glyphs()).split('\n');
    return true;
  }

  function start() {
    if (state !== 'ready') return;
    // Browsers allow sound only after a gesture: this click or key is it.
    if (!audio && window.AudioContext) audio = new AudioContext();
    if (audio) audio.resume();
    trackStart = null;
    latency = kLatencySeconds;
    setState('running');
    startButton.disabled = true;
    say(exploring ? 'A click on the picture: look about with the mouse; F1: the keys; Escape frees the mouse, ' +
                    'a second one leaves.'
                  : 'Escape ends the show; F11 or the button: full screen.');
    instance.callMain([query]);
  }
  startButton.addEventListener('click', start);
  monitor.addEventListener('click', start);

  againButton.addEventListener('click', async () => {
    againButton.hidden = true;
    results.replaceChildren();
    if (await load()) {
      setState('ready');
      start();
    }
  });

  load().then((ok) => {
    if (!ok) return;
    setState('ready');
    startButton.disabled = false;
    say('Click or press a key to start.');
  }, (error) => {
    setState('failed');
    say(`vorn: the page could not load the show (${error})`, true);
  });
})();
