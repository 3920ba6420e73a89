// The map painter beside the picture: the whole map as the screen shows it (column across, row
// down), the view's frame on it, painted a cell at a time with a brush by pointer, touch or
// keyboard. Each edit is a new map1.map, written as tiledemo-assets csv2map writes one, that the
// program starts again on, brought back to the session's view; the edits can be undone and
// redone, the map is kept in the browser for the next visit, and it downloads as the file.
'use strict';

const tiledemoStudio = (() => {
  const kColumns = 50, kRows = 50;
  const kHiddenRow = 42;  // rows 42-49: the viewer's view ends at row 41
  const kTile = 16;       // a cell's pixels on the screen
  const kScreen = {width: 320, height: 200};
  const kGrass = 1, kWater = 2;
  const kColours = {[kGrass]: '#3c8a2e', [kWater]: '#2d5fd2'};
  const kHistory = 200;  // steps that can be undone
  const kStored = 'tiledemo-studio-map';
  const kMapName = 'map1.map';
  const $ = (id) => document.getElementById(id);

  const canvas = $('map');
  const context = canvas.getContext('2d');
  const cellPixels = canvas.width / kColumns;

  // The map as the painter has it, the cell in column c and row r at c + 50 * r, and the file
  // the program reads it from: null for the sample. Until the first edit, the map is the one
  // each run's program reads; from then on it is the painter's, and a run's map is its own.
  let codes = null;
  let file = null;
  let painted = false;
  // The steps, each the file and its codes as they were after it; `at` the one in force.
  let history = [];
  let at = -1;
  let downloaded = null;  // the file last downloaded
  let view = null;        // the map's pixel the picture shows at its top left
  const cursor = {c: 0, r: 0};
  let stroke = null;      // the cell a pointer is painting, while it is down

  const brush = () => Number(document.querySelector('input[name="brush"]:checked').value);
  const nameOf = (code) => code === kGrass ? 'grass' : code === kWater ? 'water' : 'empty';

  // map1.map as csv2map writes it: line n is map column n, its 50 codes from the top row down,
  // separated by commas, each line ended by CR LF.
  function mapFile(cells) {
    let text = '';
    for (let c = 0; c < kColumns; ++c) {
      const column = [];
      for (let r = 0; r < kRows; ++r) column.push(cells[c + kColumns * r]);
      text += column.join(',') + '\r\n';
    }
    return new TextEncoder().encode(text);
  }

  function draw() {
    if (!codes) return;
    for (let r = 0; r < kRows; ++r) {
      for (let c = 0; c < kColumns; ++c) {
        context.fillStyle = kColours[codes[c + kColumns * r]] || '#000000';
        context.fillRect(c * cellPixels, r * cellPixels, cellPixels, cellPixels);
      }
    }
    // The rows the viewer never shows, shaded.
    context.fillStyle = 'rgba(200, 200, 200, 0.45)';
    context.fillRect(0, kHiddenRow * cellPixels, canvas.width, (kRows - kHiddenRow) * cellPixels);
    if (view) {
      const scale = cellPixels / kTile;
      context.strokeStyle = '#ffffff';
      context.lineWidth = 2;
      context.strokeRect(view.left * scale + 1, view.top * scale + 1,
                         kScreen.width * scale - 2, kScreen.height * scale - 2);
    }
    if (document.activeElement === canvas) {
      context.strokeStyle = '#ffd84a';
      context.lineWidth = 2;
      context.strokeRect(cursor.c * cellPixels + 1, cursor.r * cellPixels + 1, cellPixels - 2,
                         cellPixels - 2);
    }
  }

  let drawQueued = false;
  function redraw() {
    if (drawQueued) return;
    drawQueued = true;
    requestAnimationFrame(() => {
      drawQueued = false;
      draw();
    });
  }

  function showCursor() {
    if (!codes) return;
    $('map-cursor').textContent = 'Column ' + cursor.c + ', row ' + cursor.r + ': ' +
                                  nameOf(codes[cursor.c + kColumns * cursor.r]) +
                                  (cursor.r >= kHiddenRow ? ' (never shown)' : '');
  }

  function showButtons() {
    $('undo').disabled = at <= 0;
    $('redo').disabled = at >= history.length - 1;
  }

  // The map in force is `file` with `cells`: kept for the next visit, and the program's.
  function use(bytes, cells, restart = true) {
    file = bytes;
    codes = cells;
    try {
      if (bytes) {
        localStorage.setItem(kStored, btoa(String.fromCharCode(...bytes)));
      } else {
        localStorage.removeItem(kStored);
      }
    } catch {
      // storage full or refused: the work goes on, only not kept
    }
    tiledemoPage.putFile(kMapName, 'the painted map', bytes, restart);
    redraw();
    showCursor();
  }

  // A new step: what the edits since the last made of the map.
  function commit() {
    history = history.slice(0, at + 1);
    history.push({file, codes: codes.slice()});
    if (history.length > kHistory + 1) history.shift();
    at = history.length - 1;
    showButtons();
  }

  function paint(c, r) {
    if (!codes || c < 0 || r < 0 || c >= kColumns || r >= kRows) return false;
    const code = brush();
    if (codes[c + kColumns * r] === code) return false;
    const cells = codes.slice();
    cells[c + kColumns * r] = code;
    painted = true;
    use(mapFile(cells), cells);
    return true;
  }

  // Every cell on the line from one to the other, so that a quick drag leaves no gap.
  function paintLine(from, to) {
    let {c, r} = from;
    const dc = Math.abs(to.c - c), dr = -Math.abs(to.r - r);
    const sc = c < to.c ? 1 : -1, sr = r < to.r ? 1 : -1;
    let error = dc + dr;
    for (;;) {
      paint(c, r);
      if (c === to.c && r === to.r) return;
      const twice = 2 * error;
      if (twice >= dr) {
        error += dr;
        c += sc;
      }
      if (twice <= dc) {
        error += dc;
        r += sr;
      }
    }
  }

  function cellAt(e) {
    const box = canvas.getBoundingClientRect();
    const at = (offset, size, count) =>
        Math.min(count - 1, Math.max(0, Math.floor(offset / size * count)));
    return {c: at(e.clientX - box.left, box.width, kColumns),
            r: at(e.clientY - box.top, box.height, kRows)};
  }

  canvas.addEventListener('pointerdown', (e) => {
    if (!codes || e.button !== 0) return;
    e.preventDefault();
    canvas.focus({preventScroll: true});
    try {
      canvas.setPointerCapture(e.pointerId);
    } catch {
      // gone before the page saw it go down
    }
    stroke = cellAt(e);
    Object.assign(cursor, stroke);
    paint(stroke.c, stroke.r);
    showCursor();
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!stroke) return;
    const cell = cellAt(e);
    if (cell.c === stroke.c && cell.r === stroke.r) return;
    paintLine(stroke, cell);
    stroke = cell;
    Object.assign(cursor, cell);
    showCursor();
  });
  const endStroke = () => {
    if (!stroke) return;
    stroke = null;
    if (painted && (history[at].codes.some((v, i) => v !== codes[i]))) commit();
  };
  canvas.addEventListener('pointerup', endStroke);
  canvas.addEventListener('pointercancel', endStroke);
  canvas.addEventListener('lostpointercapture', endStroke);

  const kMoves = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
  canvas.addEventListener('keydown', (e) => {
    if (!codes || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'Home') {
      cursor.c = cursor.r = 0;
    } else if (kMoves[e.key]) {
      cursor.c = Math.min(kColumns - 1, Math.max(0, cursor.c + kMoves[e.key][0]));
      cursor.r = Math.min(kRows - 1, Math.max(0, cursor.r + kMoves[e.key][1]));
    } else if (e.key === ' ' || e.key === 'Enter') {
      if (paint(cursor.c, cursor.r)) commit();
    } else {
      return;
    }
    e.preventDefault();
    showCursor();
    redraw();
  });
  canvas.addEventListener('focus', () => {
    showCursor();
    redraw();
  });
  canvas.addEventListener('blur', redraw);

  function undo() {
    if (at <= 0) return;
    at -= 1;
    use(history[at].file, history[at].codes.slice());
    showButtons();
  }
  function redo() {
    if (at >= history.length - 1) return;
    at += 1;
    use(history[at].file, history[at].codes.slice());
    showButtons();
  }
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y anywhere but on the picture, whose keys are the PC's.
  document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.target === $('screen')) return;
    const key = e.key.toLowerCase();
    if (key === 'z' && !e.shiftKey) {
      undo();
    } else if ((key === 'z' && e.shiftKey) || key === 'y') {
      redo();
    } else {
      return;
    }
    e.preventDefault();
  });

  $('download-map').addEventListener('click', () => {
    if (!codes) return;
    const bytes = file || mapFile(codes);
    downloaded = bytes;
    tiledemoPage.download(new Blob([bytes], {type: 'application/octet-stream'}), kMapName);
  });

  // The map kept from the last visit is the program's from its first start.
  try {
    const kept = localStorage.getItem(kStored);
    if (kept) {
      file = Uint8Array.from(atob(kept), (ch) => ch.charCodeAt(0));
      painted = true;
      tiledemoPage.putFile(kMapName, 'the painted map', file, false);
    }
  } catch {
    // no storage: the page starts from the samples
  }

  return {
    // The map a run's program has read: the painter's own until the first edit, and after a
    // reload the kept map's codes, as the program read them.
    mapLoaded(loaded) {
      if (painted && codes) return;
      codes = Int16Array.from(loaded);
      if (!painted) file = tiledemoPage.userFile(kMapName)?.bytes || null;
      history = [{file, codes: codes.slice()}];
      at = 0;
      showButtons();
      showCursor();
      redraw();
    },
    viewAt(left, top) {
      view = {left, top};
      redraw();
    },
    // The user's files or the samples take the map's place: painting goes on from them.
    replaced() {
      painted = false;
      codes = null;
      view = null;
      // Nothing to paint until the program has read the new map; a map it stops at never comes.
      context.fillStyle = '#000000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      $('map-cursor').textContent = 'The map is painted once the program has read it.';
      history = [];
      at = -1;
      showButtons();
      try {
        localStorage.removeItem(kStored);
      } catch {
        // no storage
      }
    },
    // Whether the painted map may go: asked when it holds edits not downloaded.
    mayDiscard() {
      if (!painted || !file || (downloaded && downloaded.length === file.length &&
                                downloaded.every((b, i) => b === file[i]))) {
        return true;
      }
      return window.confirm('Start again from the sample files? The painted map has edits ' +
                            'that were not downloaded.');
    },
  };
})();
