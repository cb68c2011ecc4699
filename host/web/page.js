// The page around vorn.wasm: the monitor and the console on canvases, the
// card's bytes through Web Audio, keys to the emulated keyboard, the pacing
// of the show's frames, pausing, the layout, and the test hooks. The
// address's query string goes to the show's own option parser as it is;
// nothing of it is run or put into the page as markup.
'use strict';

(() => {
  let query = location.search.replace(/^\?/, '');
  const $ = (id) => document.getElementById(id);
  const stage = $('stage'), monitor = $('monitor'), consoleCanvas = $('console'), message = $('message');
  const bar = $('bar'), results = $('results');
  const buttons = {
    start: $('start'), pause: $('pause'), stop: $('stop'), sound: $('sound'), again: $('again'),
    fullscreen: $('fullscreen'),
  };

  // Measurements for the tests and the curious: the first lit picture in
  // milliseconds since the page opened, the sound's late starts and new
  // anchorings, the seconds of sound given to Web Audio, the turns given to
  // the browser, the frames the show drew while the page paced it, the
  // machine's time at the latest turn, how far the sound heard was behind
  // the picture (latest and most), and the length of the show's sound track
  // at the end.
  const stats = (window.vornStats = {
    firstFrameMs: null, soundGaps: 0, soundResyncs: 0, soundHeardSeconds: 0, turns: 0, frames: 0,
    machineSeconds: 0, soundLagMs: null, soundLagMostMs: null, soundSeconds: null,
  });

  let instance = null;   // the running module
  let state = 'loading'; // loading, ready, running, ended, failed
  let glyphs = [];       // code page 437 as text, from the show's own table
  let font = null;       // the console's 8 x 8 glyphs, 8 bytes each, bit 7 leftmost
  let chapterStart = null; // the row a chapter key chose ('' the beginning), once this run has ended

  const setState = (next) => {
    state = next;
    document.documentElement.dataset.state = next;
    showControls();
  };

  const say = (text, isError = false) => {
    message.textContent = text;
    message.classList.toggle('error', isError);
  };

  let paused = null;  // why the show is paused ('button', 'hidden'), or null

  // ---- the monitor -------------------------------------------------------

  // The canvas takes the picture's own size: the 720 x 348 page, its
  // 640 x 200 picture area (frame=picture), or the VGA's 320 x 200 in the
  // colour view; the layout keeps it at the shape it had on the monitor
  // (4:3 but for the picture area), which the show tells. The pixels come as
  // the canvas's own rgba.
  const monitorContext = monitor.getContext('2d');
  let aspect = 4 / 3;  // the canvas's shape, width over height

  // Before the start, the monitor says how to start.
  function monitorHint(text) {
    monitorContext.fillStyle = '#000';
    monitorContext.fillRect(0, 0, monitor.width, monitor.height);
    monitorContext.fillStyle = '#33ff33';
    monitorContext.font = `${Math.round(monitor.height / 12)}px system-ui, sans-serif`;
    monitorContext.textAlign = 'center';
    monitorContext.textBaseline = 'middle';
    monitorContext.fillText(text, monitor.width / 2, monitor.height / 2);
  }

  function picture(rgba, width, height, lit) {
    if (width !== monitor.width || height !== monitor.height) {
      monitor.width = width;
      monitor.height = height;
    }
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
    monitorContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    if (lit && stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
  }

  // ---- the console -------------------------------------------------------

  // The colours of the colour adapter by attribute nibble, as canvas pixels
  // (0xAABBGGRR).
  const kColours = [0x000000, 0xaa0000, 0x00aa00, 0xaaaa00, 0x0000aa, 0xaa00aa, 0x0055aa, 0xaaaaaa,
                    0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff]
                     .map((bgr) => (0xff000000 | bgr) >>> 0);
  const kGlyph = 8, kColumns = 80;
  const consoleContext = consoleCanvas.getContext('2d');
  let cells = new Uint8Array(0), shownRows = 0, consoleScale = 1, consoleImage = null;

  // Each glyph at a whole number of device pixels a font pixel: the canvas
  // is consoleScale times the 640 x rows*8 cells, shown at that many device
  // pixels.
  function drawConsole(changed) {
    const s = consoleScale, width = kColumns * kGlyph * s, height = shownRows * kGlyph * s;
    if (!font || !height) return;
    let all = false;
    if (!consoleImage || consoleImage.width !== width || consoleImage.height !== height) {
      consoleImage = consoleContext.createImageData(width, height);
      all = true;
    }
    const pixels = new Uint32Array(consoleImage.data.buffer);
    for (let i = 0; i < shownRows * kColumns; ++i) {
      if (!all && !changed[i]) continue;
      const code = cells[2 * i], attribute = cells[2 * i + 1];
      const fg = kColours[attribute & 15], bg = kColours[(attribute >> 4) & 7];
      const x0 = (i % kColumns) * kGlyph * s, y0 = Math.floor(i / kColumns) * kGlyph * s;
      for (let gy = 0; gy < kGlyph * s; ++gy) {
        const bits = font[code * kGlyph + Math.floor(gy / s)];
        let at = (y0 + gy) * width + x0;
        for (let gx = 0; gx < kGlyph * s; ++gx) pixels[at++] = bits & (0x80 >> Math.floor(gx / s)) ? fg : bg;
      }
    }
    if (consoleCanvas.width !== width || consoleCanvas.height !== height) {
      consoleCanvas.width = width;
      consoleCanvas.height = height;
    }
    consoleContext.putImageData(consoleImage, 0, 0);
  }

  function console_(newCells, rows) {
    const changed = new Uint8Array(rows * kColumns);
    if (rows !== shownRows) {
      shownRows = rows;
      cells = new Uint8Array(rows * kColumns * 2);
      changed.fill(1);
      consoleImage = null;
      layout();
    }
    for (let i = 0; i < rows * kColumns; ++i) {
      if (cells[2 * i] === newCells[2 * i] && cells[2 * i + 1] === newCells[2 * i + 1]) continue;
      cells[2 * i] = newCells[2 * i];
      cells[2 * i + 1] = newCells[2 * i + 1];
      changed[i] = 1;
    }
    drawConsole(changed);
  }

  // The console as text, one string a row (for the tests and for copying).
  window.vornConsoleText = () => {
    const rows = [];
    for (let r = 0; r < shownRows; ++r) {
      let line = '';
      for (let col = 0; col < kColumns; ++col) line += glyphs[cells[2 * (r * kColumns + col)]] || ' ';
      rows.push(line.replace(/\s+$/, ''));
    }
    return rows;
  };

  // The console's cells as the page holds them (code, attribute, ...), for
  // the tests.
  window.vornConsoleCells = () => ({ rows: shownRows, cells: Array.from(cells) });

  // ---- the layout --------------------------------------------------------

  // The monitor and the console side by side or one above the other,
  // whichever gives the monitor (the show) the most room, with the console at
  // a whole scale that fits: the largest that keeps the monitor within a tenth
  // of its most; the bar with the message and the controls below.
  const kGap = 12;

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === stage;
    const width = document.documentElement.clientWidth - 2 * kGap;
    const height = window.innerHeight - (full ? 0 : bar.getBoundingClientRect().height) - 2 * kGap;
    const rows = shownRows || 25;
    const choices = [];
    for (const direction of full ? [] : ['row', 'column']) {
      for (let scale = 1; scale <= 8; ++scale) {
        const cw = (kColumns * kGlyph * scale) / dpr, ch = (rows * kGlyph * scale) / dpr;
        const monitorWidth = direction === 'row' ? Math.min(width - cw - kGap, height * aspect)
                                                 : Math.min(width, (height - ch - kGap) * aspect);
        if (cw <= width && ch <= height && monitorWidth >= 64) choices.push({ direction, scale, monitorWidth });
      }
    }
    const most = Math.max(...choices.map((c) => c.monitorWidth));
    const best = choices.filter((c) => c.monitorWidth >= 0.9 * most).sort((a, b) => b.scale - a.scale)[0] ||
                 { direction: 'column', scale: 1, monitorWidth: Math.min(width, height * aspect) };
    stage.style.flexDirection = best.direction;
    stage.style.gap = stage.style.padding = `${kGap}px`;
    const mw = Math.max(64, Math.floor(best.monitorWidth));
    monitor.style.width = `${mw}px`;
    monitor.style.height = `${Math.floor(mw / aspect)}px`;
    consoleCanvas.style.width = `${(kColumns * kGlyph * best.scale) / dpr}px`;
    consoleCanvas.style.height = `${(rows * kGlyph * best.scale) / dpr}px`;
    if (best.scale !== consoleScale) {
      consoleScale = best.scale;
      drawConsole(null);
    }
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  new ResizeObserver(layout).observe(bar);

  // ---- sound -------------------------------------------------------------

  // The card's bytes are laid on the audio clock by their place in the
  // show's sound track (sample k is played k / rate seconds after the
  // machine's start), a little behind the picture so that the page's turns
  // can come late without a gap. Bytes that come too late anyway are left
  // out, keeping the sound in step, and the delay grows a little. Until the
  // audio runs, the bytes are dropped; then the track is laid anew at the
  // picture's moment, and again if the two clocks drift apart.
  const kLatencySeconds = 0.07, kMostLatencySeconds = 0.15, kLatencyStep = 0.025, kResyncSeconds = 0.1;
  let audio = null, trackStart = null, latency = kLatencySeconds;

  function sound(bytes, rate, firstSample, machineSeconds) {
    if (!audio || audio.state !== 'running') {
      trackStart = null;
      return;
    }
    const anchor = audio.currentTime + latency - machineSeconds;
    if (trackStart !== null && Math.abs(anchor - trackStart) > kResyncSeconds) ++stats.soundResyncs;
    if (trackStart === null || Math.abs(anchor - trackStart) > kResyncSeconds) trackStart = anchor;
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

  // How far the sound heard now is behind the picture of the machine's time
  // `machineSeconds` (negative: ahead).
  function measureLag(machineSeconds) {
    if (!audio || audio.state !== 'running' || trackStart === null) return;
    const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : {};
    const heard = stamp.contextTime > 0 ? stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000
                                       : audio.currentTime - (audio.outputLatency || audio.baseLatency || 0);
    const lag = (machineSeconds - (heard - trackStart)) * 1000;
    stats.soundLagMs = lag;
    stats.soundLagMostMs = Math.max(stats.soundLagMostMs ?? lag, lag);
  }

  // Browsers let sound start only after a gesture; if it still does not
  // run, the page says so and offers a click.
  function checkSound() {
    const off = state === 'running' && !paused && Boolean(audio) && audio.state !== 'running';
    buttons.sound.hidden = !off;
    if (off) say('The browser has not let the sound start: click Sound on to hear it.', true);
    else if (message.classList.contains('error') && state === 'running') say(runningText);
  }

  function startSound() {
    if (!audio && window.AudioContext) {
      audio = new AudioContext();
      audio.addEventListener('statechange', checkSound);
    }
    if (audio && !paused) audio.resume().then(checkSound, checkSound);
  }

  // ---- turns, pacing, pausing --------------------------------------------

  // The kinds of turn main.cpp asks for.
  const kTurnFrame = 1;
  const kHiddenFps = 60;
  let maxFps = -1, backgroundPlay = false, nextSlot = 0;

  function pacing(fps, play, startPaused) {
    maxFps = fps;
    backgroundPlay = play;
    nextSlot = 0;
    if (startPaused) pause('button');
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // A task of the browser's own, without the clamping of timers.
  const channel = new MessageChannel();
  let wake = null;
  channel.port1.onmessage = () => { const w = wake; wake = null; if (w) w(); };
  const nextTask = () => new Promise((resolve) => { wake = resolve; channel.port2.postMessage(0); });

  // The display's next refresh; a page that is hidden meanwhile stops
  // waiting (it has no refreshes).
  let refreshWaiter = null;
  const nextRefresh = () => new Promise((resolve) => {
    refreshWaiter = resolve;
    requestAnimationFrame(() => { if (refreshWaiter === resolve) { refreshWaiter = null; resolve(); } });
  });

  // After a frame: the next refresh, or the next slot of a grid of maxFps
  // frames a second (a hidden page that plays on has no refreshes); a frame
  // that comes late starts the grid anew.
  async function frameTurn() {
    if (maxFps < 0 && !document.hidden) return nextRefresh();
    const period = 1000 / (maxFps > 0 ? maxFps : kHiddenFps);
    const t = performance.now();
    if (t < nextSlot) {
      await sleep(nextSlot - t);
      nextSlot += period;
    } else {
      nextSlot = (t - nextSlot < period ? nextSlot : t) + period;
      await nextTask();
    }
  }

  let resumed = null;  // resolves when the pause ends
  let onResumed = null;

  async function turn(kind, machineSeconds) {
    ++stats.turns;
    stats.machineSeconds = machineSeconds;
    measureLag(machineSeconds);
    if (kind === kTurnFrame) {
      ++stats.frames;
      await frameTurn();
    } else {
      await nextTask();
    }
    while (paused) await resumed;
  }

  // A step of one of the machine's waits, at least a millisecond. The wait
  // goes on in a task of its own, so that the browser does not stretch its
  // timers for timers set one from another.
  async function machineSleep(ms) {
    await sleep(Math.max(1, ms));
    await nextTask();
    while (paused) await resumed;
  }

  // The machine's clock stands still, the sound stops, and the show is held
  // at its next turn (it is at one whenever the page runs).
  function pause(why) {
    if (state !== 'running' || paused) return;
    paused = why;
    instance._vorn_web_pause(1);
    resumed = new Promise((resolve) => { onResumed = resolve; });
    if (audio) audio.suspend();
    buttons.pause.textContent = 'Resume';
    buttons.pause.setAttribute('aria-pressed', 'true');
    say(why === 'hidden' ? 'Paused while the page was hidden.'
                         : `Paused: Resume or Pause${exploring ? '' : ' or Space'} goes on.`);
  }

  let resuming = false;
  async function resume() {
    if (!paused || resuming) return;
    resuming = true;
    // The machine's time goes on when the sound does, so that both go on together.
    if (audio) await Promise.race([audio.resume().catch(() => {}), sleep(500)]);
    resuming = false;
    instance._vorn_web_pause(0);
    paused = null;
    buttons.pause.textContent = 'Pause';
    buttons.pause.setAttribute('aria-pressed', 'false');
    say(runningText);
    checkSound();
    onResumed();
  }

  const togglePause = () => (paused ? resume() : pause('button'));

  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      if (!backgroundPlay) pause('hidden');
      const w = refreshWaiter;
      refreshWaiter = null;
      if (w) w();
    } else if (paused === 'hidden') {
      resume();
    }
  });

  // ---- the end -----------------------------------------------------------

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
    setState(failed ? 'failed' : 'ended');
    // A chapter key's new start, once this run has wholly ended.
    if (chapterStart !== null && !failed) setTimeout(startAtChapter, 0);
  }

  async function startAtChapter() {
    query = withStart(query, chapterStart);
    chapterStart = null;
    history.replaceState(null, '', query ? `?${query}` : location.pathname);
    results.replaceChildren();
    if (await load()) {
      setState('ready');
      start();
    }
  }

  const page = {
    turn,
    sleep: machineSleep,
    pacing,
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

  // ---- keys --------------------------------------------------------------

  const releaseKeys = () => { if (state === 'running') instance.ccall('vorn_web_release_keys', null, [], []); };

  // Before the show, Enter or Space on the monitor starts it (as a click
  // would). While it plays, keys go to the show only from the monitor or
  // full screen; Tab (outside full screen) and the browser's shortcuts stay
  // the browser's, and Pause and Space pause, as on the desktop (in the
  // explorer only Pause: Space is the explorer's own).
  function key(event, pressed) {
    const onMonitor = event.target === monitor;
    if (state === 'ready') {
      if (pressed && onMonitor && !event.repeat && ['Enter', 'NumpadEnter', 'Space'].includes(event.code)) {
        event.preventDefault();
        start();
      }
      return;
    }
    const full = document.fullscreenElement === stage;
    if (state !== 'running' || !(onMonitor || full)) return;
    if (event.ctrlKey || event.metaKey || (event.code === 'Tab' && !full)) return;
    event.preventDefault();
    if (event.code === 'F11') {
      if (pressed && !event.repeat) toggleFullscreen();
    } else if (event.code in kChapterKeys && !exploring) {
      if (pressed && !event.repeat) chapter(event.code);
    } else if (event.code === 'Pause' || (event.code === 'Space' && !exploring)) {
      if (pressed && !event.repeat) togglePause();
    } else if (!(exploring && takenByExplorer(event, pressed))) {
      send(event.code, pressed);
    }
  }
  // PageDown, PageUp and Home start the show afresh at the next or the
  // previous row of its script, or at its beginning, as on the desktop: the
  // show ends here and is started again with start=ROW in the address.
  const kChapterKeys = { PageDown: 0, PageUp: 1, Home: 2 };
  function chapter(code) {
    if (chapterStart !== null) return;
    const label = instance._vorn_web_chapter(kChapterKeys[code]);
    if (!label) return;
    chapterStart = instance.UTF8ToString(label);
    if (paused) resume();
    send('Escape', true);
    // In its first moments the show has no keyboard handler yet and the
    // Escape goes unseen: then the key does nothing, and may be pressed again.
    const run = instance;
    setTimeout(() => {
      if (instance !== run || state !== 'running' || chapterStart === null) return;
      send('Escape', false);
      chapterStart = null;
    }, 1500);
  }
  const withStart = (words, label) =>
    words.split('&').filter((w) => w && w !== 'start' && !w.startsWith('start='))
      .concat(label ? [`start=${encodeURIComponent(label)}`] : []).join('&');

  document.addEventListener('keydown', (e) => key(e, true));
  document.addEventListener('keyup', (e) => key(e, false));
  // A key let go where the show does not hear it would stay down.
  window.addEventListener('blur', releaseKeys);
  monitor.addEventListener('blur', () => { if (document.fullscreenElement !== stage) releaseKeys(); });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().then(() => monitor.focus(), () => {});
  }
  buttons.fullscreen.addEventListener('click', toggleFullscreen);

  // ---- the controls ------------------------------------------------------

  const readyText = 'Start, a click on the monitor, or Enter or Space on it starts the show.';
  const runningText = exploring
    ? 'A click on the picture: look about with the mouse; F1: the keys; Escape frees the mouse, a second one ' +
      'leaves; Pause pauses.'
    : 'Keys go to the show while the monitor has the focus: Escape ends it, Pause or Space pauses, PageDown ' +
      'and PageUp go to the next and the previous row of its script and Home to its beginning, F11 gives ' +
      'full screen.';

  function showControls() {
    buttons.start.hidden = state !== 'loading' && state !== 'ready';
    buttons.start.disabled = state !== 'ready';
    buttons.pause.hidden = buttons.stop.hidden = state !== 'running';
    buttons.again.hidden = state !== 'ended';
    if (state !== 'running') buttons.sound.hidden = true;
  }

  function start() {
    if (state !== 'ready') return;
    // This click, tap or key is the gesture that lets sound play.
    startSound();
    trackStart = null;
    latency = kLatencySeconds;
    stats.soundLagMostMs = stats.soundLagMs = null;
    setState('running');
    say(runningText);
    monitor.focus({ preventScroll: true });
    setTimeout(checkSound, 500);
    instance.callMain([query]);
  }
  buttons.start.addEventListener('click', start);
  monitor.addEventListener('click', () => {
    if (state === 'ready') start();
    else if (state === 'running' && audio && audio.state !== 'running' && !paused) startSound();
  });
  buttons.pause.addEventListener('click', togglePause);
  buttons.sound.addEventListener('click', startSound);

  // Stop holds Escape down until the show has ended: the show looks for it
  // between its steps.
  buttons.stop.addEventListener('click', () => {
    if (state !== 'running') return;
    if (paused) resume();
    send('Escape', true);
  });

  buttons.again.addEventListener('click', async () => {
    results.replaceChildren();
    if (await load()) {
      setState('ready');
      start();
    }
  });

  // ---- loading -----------------------------------------------------------

  // What is wrong with the query, or ''. It goes over the heap, not the
  // stack, as the query may be of any length.
  function check(text) {
    const size = instance.lengthBytesUTF8(text) + 1, at = instance._malloc(size);
    try {
      instance.stringToUTF8(text, at, size);
      return instance.UTF8ToString(instance._vorn_web_check(at));
    } finally {
      instance._free(at);
    }
  }

  async function load() {
    setState('loading');
    instance = await createVorn({
      page,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
    const problem = check(query);
    if (problem) {
      setState('failed');
      say(problem, true);
      return false;
    }
    if (instance._vorn_web_aspect() !== aspect) {
      aspect = instance._vorn_web_aspect();
      layout();
    }
    if (!glyphs.length) glyphs = instance.UTF8ToString(instance._vorn_web_glyphs()).split('\n');
    if (!font) font = instance.HEAPU8.slice(instance._vorn_web_font(), instance._vorn_web_font() + 256 * kGlyph);
    return true;
  }

  layout();
  load().then((ok) => {
    if (!ok) return;
    setState('ready');
    say(readyText);
    monitorHint('Click or tap here to start');
  }, (error) => {
    setState('failed');
    say(`vorn: the page could not load the show (${error})`, true);
  });

  // Offline and installable: the service worker keeps the page's files.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
})();
