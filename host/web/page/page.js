// The page's script: the canvas and its scale, the keyboard, the touch keys, dropped and picked
// files, the buttons, fullscreen and the status lines. The program (tiledemo.js and tiledemo.wasm) calls in
// through `tiledemoPage` at its interrupt points and takes what waits for it; nothing here calls
// the program.
'use strict';

const tiledemoPage = (() => {
  // The program's three files, by the names it opens them by, in the order it reads them: the
  // build writes in the names the program's source gives.
  const kProgramFiles = '@PAGE_PROGRAM_FILES@'.split(',');
  // "map1.map, grass.nen and water.nen".
  const kProgramFilesText =
      kProgramFiles.slice(0, -1).join(', ') + ' and ' + kProgramFiles[kProgramFiles.length - 1];
  // Event kinds, as host/web/browser_page.cc numbers them.
  const kKeyDown = 1, kKeyRepeat = 2, kKeyUp = 3, kFocusLost = 4, kRestart = 5,
        kFilesChanged = 6;
  // The largest file the page takes, as index.html says. The viewer's files are far smaller (a
  // map of 2,500 items is some kilobytes, a tile some hundred bytes); a larger one is refused
  // from its size, before any of it is read, so that it can neither hold the page up while the
  // program reads it nor grow the program's memory, which never shrinks again.
  const kMaxFileBytes = 1024 * 1024;

  const canvas = document.getElementById('screen');
  // Desynchronized: the canvas's frames go to the screen without a pass through the page's
  // rendering, which otherwise costs the page's thread more than the program's pass itself.
  const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
  const image = context.createImageData(canvas.width, canvas.height);  // index.html sizes it
  // The picture on the canvas as the program made it, for the screenshot: video memory's palette
  // indices and the DAC's 6-bit colours.
  const shown = {indices: new Uint8Array(canvas.width * canvas.height), dac: new Uint8Array(768)};
  const $ = (id) => document.getElementById(id);

  const events = [];
  let wake = null;          // ends the program's sleep
  let wakeOnEvent = false;  // the sleep ends with the next event, not only with its time
  let wakeTimer = 0;

  const userFiles = new Map();  // program name -> {name, shown, bytes}
  let scriptLines = [];
  let passesSinceLine = 0;
  let statusBeforeCatchUp = null;
  const stats = {firstFrameMs: null, frames: 0, frameTimes: [], runs: 0, runFrames: 0};
  let running = false;
  let shots = 0;

  function endSleep() {
    const w = wake;
    wake = null;
    clearTimeout(wakeTimer);
    if (w) w();
  }

  function queue(kind, code) {
    events.push({kind, code});
    if (wake && wakeOnEvent) endSleep();
  }

  // The picture: the largest whole multiple of 320 x 240 device pixels that fits the black box,
  // so every column is as wide as the next.
  function fit() {
    const box = $('screen-box').getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(box.width * ratio / 320,
                                                  box.height * ratio / 240)));
    canvas.style.width = (320 * scale / ratio) + 'px';
    canvas.style.height = (240 * scale / ratio) + 'px';
  }
  new ResizeObserver(fit).observe($('screen-box'));
  window.addEventListener('resize', fit);

  // While the canvas has the focus every key is the PC's: none scrolls or acts on the page. Tab
  // and Shift+Tab are the page's alone, so that the keyboard can always leave the picture.
  const isTab = (e) => e.code === 'Tab' || e.key === 'Tab';
  canvas.addEventListener('keydown', (e) => {
    if (isTab(e)) return;
    e.preventDefault();
    e.stopPropagation();
    queue(e.repeat ? kKeyRepeat : kKeyDown, e.code);
  });
  canvas.addEventListener('keyup', (e) => {
    if (isTab(e)) return;
    e.preventDefault();
    e.stopPropagation();
    queue(kKeyUp, e.code);
  });
  // Both lines keep their place, one of them unseen, so that the page's layout never moves under
  // a click that takes the focus from the canvas.
  function showFocus() {
    const focused = document.activeElement === canvas;
    $('focus-in').style.visibility = focused ? 'visible' : 'hidden';
    $('focus-out').style.visibility = focused ? 'hidden' : 'visible';
  }
  canvas.addEventListener('focus', showFocus);
  canvas.addEventListener('blur', () => {
    queue(kFocusLost);
    showFocus();
  });
  // Another window or tab takes the keyboard without the canvas always being told.
  window.addEventListener('blur', () => queue(kFocusLost));
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) queue(kFocusLost);
  });

  // The touch keys send the same keys as the keyboard, held for as long as the finger is down.
  for (const button of document.querySelectorAll('#touch-keys button')) {
    const code = button.dataset.code;
    let down = false;
    const release = () => {
      if (down) queue(kKeyUp, code);
      down = false;
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      // Held while the finger slides off the button; a pointer already gone cannot be held.
      try {
        button.setPointerCapture(e.pointerId);
      } catch {
        // released before the page saw it go down
      }
      if (!down) queue(kKeyDown, code);
      down = true;
    });
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('lostpointercapture', release);
    // The canvas keeps the focus, and with it the keyboard.
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  const sizeText = (n) => n.toLocaleString('en-US') + ' bytes';

  // Files: only the program's three names are taken, as the program's files and nothing else,
  // and none larger than kMaxFileBytes. `files` is an array: a FileList can be emptied while the
  // files are read.
  async function takeFiles(files) {
    const taken = [], ignored = [], large = [];
    for (const file of files) {
      const name = file.name.toLowerCase();
      if (!kProgramFiles.includes(name)) {
        ignored.push(file.name);
      } else if (file.size > kMaxFileBytes) {
        large.push(file.name + ' (' + sizeText(file.size) + ')');
      } else {
        taken.push({name, shown: file.name, bytes: new Uint8Array(await file.arrayBuffer())});
      }
    }
    // The user's files of one drop or pick come in together, for one restart.
    for (const file of taken) userFiles.set(file.name, file);
    // The user's files are the painters' from now on.
    if (taken.length) tiledemoStudio.replaced(taken.map((f) => f.name));
    const notes = [];
    if (large.length) {
      notes.push('Not taken, larger than the page takes (' + sizeText(kMaxFileBytes) + '): ' +
                 large.join(', ') + '.');
    }
    if (ignored.length) {
      notes.push('Not taken (the viewer reads only ' + kProgramFilesText + '): ' +
                 ignored.join(', ') + '.');
    }
    $('files').textContent = notes.join(' ');
    // The program starts again on them at the view it had; one that has ended starts afresh.
    if (taken.length) queue(running ? kFilesChanged : kRestart);
  }
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (e) => {
    if (!e.relatedTarget) document.body.classList.remove('dragging');
  });
  // A file dropped anywhere on the page is the viewer's, never a page to open instead.
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    takeFiles(Array.from(e.dataTransfer.files));
  });
  // The list is taken before the input is cleared (so that the same file can be picked again),
  // which empties it.
  $('pick').addEventListener('change', (e) => {
    const files = Array.from(e.target.files);
    e.target.value = '';
    takeFiles(files);
  });

  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }

  function sessionScript() {
    const lines = scriptLines.slice();
    if (passesSinceLine > 0) lines.push('run ' + passesSinceLine);
    return lines.map((l) => l + '\n').join('');
  }

  $('restart').addEventListener('click', () => queue(kRestart));
  $('samples').addEventListener('click', () => {
    if (!tiledemoStudio.mayDiscard()) return;
    userFiles.clear();
    tiledemoStudio.replaced(kProgramFiles);
    $('files').textContent = '';
    queue(kRestart);
  });
  // A PNG chunk: its length, its type, `data` and the CRC-32 of type and data.
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function pngChunk(type, data) {
    const bytes = new Uint8Array(12 + data.length);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) bytes[4 + i] = type.charCodeAt(i);
    bytes.set(data, 8);
    let crc = 0xffffffff;
    for (let i = 4; i < 8 + data.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    view.setUint32(8 + data.length, (crc ^ 0xffffffff) >>> 0);
    return bytes;
  }

  // The screen as the window's F12 saves it: the palette PNG of video memory's indices under the
  // DAC's colours (each 6-bit component widened as the canvas widens it), with a pHYs chunk of 6
  // pixels a unit across and 5 down, so that a viewer that honours it shows each pixel 1.2 times
  // as tall as wide, as the CRT did. The rows go unfiltered, through the browser's deflate.
  async function screenPng(indices, dac) {
    const width = canvas.width, height = canvas.height;
    const rows = new Uint8Array((width + 1) * height);  // each after its filter byte, 0: none
    for (let y = 0; y < height; ++y) {
      rows.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    }
    const compressed = new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'));
    const idat = new Uint8Array(await new Response(compressed).arrayBuffer());
    const ihdr = new Uint8Array(13);
    new DataView(ihdr.buffer).setUint32(0, width);
    new DataView(ihdr.buffer).setUint32(4, height);
    ihdr.set([8, 3, 0, 0, 0], 8);  // 8 bits an index, a palette; deflate, no filters, no interlace
    const plte = dac.map((v) => ((v & 0x3f) << 2) | ((v & 0x3f) >> 4));
    const phys = new Uint8Array(9);  // the unit unstated
    new DataView(phys.buffer).setUint32(0, 6);
    new DataView(phys.buffer).setUint32(4, 5);
    const signature = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    return new Blob([signature, pngChunk('IHDR', ihdr), pngChunk('PLTE', plte),
                     pngChunk('pHYs', phys), pngChunk('IDAT', idat),
                     pngChunk('IEND', new Uint8Array(0))], {type: 'image/png'});
  }
  // The picture of the moment of the click, whatever the program shows while it is made.
  $('screenshot').addEventListener('click', async () => {
    shots += 1;
    const name = 'tiledemo-' + String(shots).padStart(4, '0') + '.png';
    download(await screenPng(shown.indices.slice(), shown.dac.slice()), name);
  });
  // Fullscreen is the whole page, so that the touch keys and the buttons come along; the picture
  // takes the keyboard again after the button has had it.
  if (document.fullscreenEnabled) {
    const button = $('fullscreen');
    button.hidden = false;
    button.addEventListener('click', async () => {
      try {
        if (document.fullscreenElement) {
          await document.exitFullscreen();
        } else {
          await document.documentElement.requestFullscreen({navigationUI: 'hide'});
        }
      } catch {
        // refused by the browser: the page stays as it is
      }
      canvas.focus({preventScroll: true});
    });
    document.addEventListener('fullscreenchange', () => {
      button.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    });
  }

  $('save-script').addEventListener('click', () => {
    const text = '# tiledemo-replay plays this back to the same frames, in a folder with the\n' +
                 '# same files: tiledemo-replay tiledemo-session.txt\n' + sessionScript();
    download(new Blob([text], {type: 'text/plain'}), 'tiledemo-session.txt');
  });

  // The explanation is an alert: said again unchanged, it would be read out again. A new one
  // is brought into view, in a column scrolled away from it too.
  function explain(text) {
    if ($('explain').textContent === text) return;
    $('explain').textContent = text;
    if (text) $('report').scrollIntoView({block: 'nearest'});
  }

  function showOutput(output) {
    const text = output.replace(/\r\n/g, '\n').replace(/^\n+|\n+$/g, '');
    $('output').textContent = text;
    $('output').hidden = text === '';
  }

  function describeFiles(files) {
    return files.map((f) => f.users ? f.name + ' (yours: ' + userFiles.get(f.name).shown + ')'
                                    : f.name + ' (sample)').join(', ');
  }

  const page = {
    // The program's side.
    sleep(ms, untilEvent, wakeUp) {
      wake = wakeUp;
      wakeOnEvent = untilEvent;
      if (untilEvent && events.length) {
        endSleep();
        return;
      }
      // Never early: the live loop's frame grid counts on that.
      wakeTimer = setTimeout(endSleep, Math.max(0, Math.ceil(ms)));
    },
    takeEvent() { return events.shift(); },
    present(rgba, indices, dac) {
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
      shown.indices.set(indices);
      shown.dac.set(dac);
      const now = performance.now();
      if (stats.firstFrameMs === null) stats.firstFrameMs = now;
      stats.frames += 1;
      stats.runFrames += 1;
      stats.frameTimes.push(now);
      if (stats.frameTimes.length > 2000) stats.frameTimes.splice(0, 1000);
    },
    // A line ends the passes counted since the one before.
    // The map and tiles as the run's program read them, and where its picture shows the map
    // from: for the painters.
    mapLoaded(codes) { tiledemoStudio.mapLoaded(codes); },
    tilesLoaded(grass, water, palette) { tiledemoStudio.tilesLoaded(grass, water, palette); },
    viewAt(left, top) { tiledemoStudio.viewAt(left, top); },
    addScriptLine(line) {
      scriptLines.push(line);
      passesSinceLine = 0;
    },
    // A long catch-up, `percent` done; at 100 the page says again what it runs on.
    catchingUp(percent) {
      if (percent >= 100) {
        if (statusBeforeCatchUp !== null) $('status').textContent = statusBeforeCatchUp;
        statusBeforeCatchUp = null;
        return;
      }
      if (statusBeforeCatchUp === null) statusBeforeCatchUp = $('status').textContent;
      $('status').textContent = 'Catching up with the session: ' + percent + '%';
    },
    clearScript() {
      scriptLines = [];
      passesSinceLine = 0;
    },
    notePasses(n) { passesSinceLine = n; },
    userFiles() { return Array.from(userFiles.values()); },
    started(files) {
      running = true;
      stats.runs += 1;
      stats.runFrames = 0;
      scriptLines = [];
      passesSinceLine = 0;
      statusBeforeCatchUp = null;
      $('status').textContent = 'Running on ' + describeFiles(files) + '.';
      $('explain').textContent = '';
      $('output').hidden = true;
      $('output').textContent = '';
    },
    // The report is on the picture and its prompt waits: the page explains it now, not only
    // once the key has ended the program.
    reportWaits(output, explanation) {
      $('status').textContent =
          'The program stopped with an error report; a key on the picture ends it.';
      explain(explanation);
      showOutput(output);
    },
    ended(exitCode, output, explanation) {
      running = false;
      if (exitCode < 0) return;  // restarting
      $('status').textContent = exitCode === 0
          ? 'The program has ended (Esc). Restart runs it again.'
          : 'The program stopped with an error report. Restart runs it again.';
      explain(explanation);
      showOutput(output);
    },

    // For the map painter: `bytes` is the program's file `name` from now on (null: the sample),
    // and, unless `restart` is false (before the program's first start), the program starts
    // again on it, at the view it had if it is running.
    putFile(name, shown, bytes, restart = true) {
      if (bytes) {
        userFiles.set(name, {name, shown, bytes});
      } else {
        userFiles.delete(name);
      }
      if (restart) queue(running ? kFilesChanged : kRestart);
    },
    userFile(name) { return userFiles.get(name) || null; },
    download,

    // For the page's tests and for measuring it.
    sessionScript,
    stats() {
      return {firstFrameMs: stats.firstFrameMs, frames: stats.frames, runs: stats.runs,
              runFrames: stats.runFrames, frameTimes: stats.frameTimes.slice(), running,
              memoryBytes: typeof wasmMemory === 'undefined' ? null : wasmMemory.buffer.byteLength};
    },
  };

  fit();
  showFocus();
  canvas.focus({preventScroll: true});
  return page;
})();

// The emscripten module's settings: the program starts as soon as its code is loaded.
var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => {
    document.getElementById('status').textContent = 'The page has stopped: ' + what;
  },
};
