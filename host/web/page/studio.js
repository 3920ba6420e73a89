// The studio beside the picture: the map painter (the whole map as the screen shows it, column
// across and row down, with the view's frame on it) and the tile painter (the grass and the water
// tile enlarged, and the VGA default palette to paint them from), each operated by pointer, touch
// or keyboard. Each edit is a new map1.map, grass.nen or water.nen, written as tiledemo-assets
// csv2map and png2nen write them, that the program starts again on, brought back to the
// session's view. The edits form one history that can be undone and redone, the files are kept in
// the browser for the next visit, and each downloads as the program's file.
'use strict';

const tiledemoStudio = (() => {
  const kColumns = 50, kRows = 50;
  const kHiddenRow = 42;  // rows 42-49: the viewer's view ends at row 41
  const kTile = 16;       // a tile's pixels across and down
  const kScreen = {width: 320, height: 200};
  const kGrass = 1, kWater = 2;
  const kColours = {[kGrass]: '#3c8a2e', [kWater]: '#2d5fd2'};
  const kHistory = 200;  // steps that can be undone
  const kStored = 'tiledemo-studio-';
  const kSavedSegment = 0x9000;  // where a memory-image file says it was saved from
  const $ = (id) => document.getElementById(id);

  // The three files, each as the program has it now: `file` the bytes it reads (null for the
  // sample), `cells` what they hold (the map's codes, the cell in column c and row r at
  // c + 50 * r; a tile's 16 x 16 palette entries, row by row), and `own` once it has been
  // edited here: from then on a run's load of it does not replace it.
  const parts = {
    map: {name: 'map1.map', file: null, cells: null, own: false},
    grass: {name: 'grass.nen', file: null, cells: null, own: false},
    water: {name: 'water.nen', file: null, cells: null, own: false},
  };
  // The steps, each the three files as they were after it; `at` the one in force. Empty until
  // the first edit.
  let history = [];
  let at = -1;
  const downloaded = {};  // the bytes last downloaded, by part
  let palette = null;     // 256 CSS colours
  let view = null;        // the map's pixel the picture shows at its top left
  let colour = 2;         // the palette entry the tile painter paints with

  const same = (a, b) => a === b || (a && b && a.length === b.length && a.every((v, i) => v === b[i]));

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
  // A tile file as png2nen writes it: the memory-image header (FDh, segment, offset, length),
  // then the sprite image: width x 8, height, the pixels.
  function tileFile(cells) {
    const length = 4 + cells.length;
    const bytes = new Uint8Array(7 + length);
    const data = new DataView(bytes.buffer);
    bytes[0] = 0xfd;
    data.setUint16(1, kSavedSegment, true);
    data.setUint16(3, 0, true);
    data.setUint16(5, length, true);
    data.setUint16(7, kTile * 8, true);
    data.setUint16(9, kTile, true);
    bytes.set(cells, 11);
    return bytes;
  }
  const fileOf = (key, cells) => key === 'map' ? mapFile(cells) : tileFile(cells);

  // ---- Drawing

  const mapCanvas = $('map');
  const mapContext = mapCanvas.getContext('2d');
  const mapCell = mapCanvas.width / kColumns;
  const tileCanvas = {grass: $('tile-grass'), water: $('tile-water')};
  const paletteCanvas = $('palette');

  function outline(context, x, y, size, colour) {
    context.strokeStyle = colour;
    context.lineWidth = 2;
    context.strokeRect(x + 1, y + 1, size - 2, size - 2);
  }

  // The map's cells, drawn again only when they change: the view's frame moves on them with
  // every frame the picture scrolls by.
  const mapCells = document.createElement('canvas');
  mapCells.width = mapCanvas.width;
  mapCells.height = mapCanvas.height;
  let mapCellsStale = true;

  function drawMapCells(codes) {
    const context = mapCells.getContext('2d');
    for (let r = 0; r < kRows; ++r) {
      for (let c = 0; c < kColumns; ++c) {
        context.fillStyle = kColours[codes[c + kColumns * r]] || '#000000';
        context.fillRect(c * mapCell, r * mapCell, mapCell, mapCell);
      }
    }
  }

  function drawMap() {
    const codes = parts.map.cells;
    if (!codes) {
      mapContext.fillStyle = '#000000';
      mapContext.fillRect(0, 0, mapCanvas.width, mapCanvas.height);
      return;
    }
    if (mapCellsStale) drawMapCells(codes);
    mapCellsStale = false;
    mapContext.drawImage(mapCells, 0, 0);
    // The rows the viewer never shows, shaded.
    mapContext.fillStyle = 'rgba(200, 200, 200, 0.45)';
    mapContext.fillRect(0, kHiddenRow * mapCell, mapCanvas.width, (kRows - kHiddenRow) * mapCell);
    if (view) {
      const scale = mapCell / kTile;
      mapContext.strokeStyle = '#ffffff';
      mapContext.lineWidth = 2;
      mapContext.strokeRect(view.left * scale + 1, view.top * scale + 1,
                            kScreen.width * scale - 2, kScreen.height * scale - 2);
    }
    if (document.activeElement === mapCanvas) {
      outline(mapContext, cursors.map.c * mapCell, cursors.map.r * mapCell, mapCell, '#ffd84a');
    }
  }

  // Colour 0 is the key colour, which the viewer leaves undrawn: a dark check shows it.
  function drawEntry(context, index, x, y, size) {
    if (index === 0) {
      context.fillStyle = '#101010';
      context.fillRect(x, y, size, size);
      context.fillStyle = '#505050';
      context.fillRect(x, y, size / 2, size / 2);
      context.fillRect(x + size / 2, y + size / 2, size / 2, size / 2);
    } else {
      context.fillStyle = palette ? palette[index] : '#000000';
      context.fillRect(x, y, size, size);
    }
  }

  function drawTile(key) {
    const canvas = tileCanvas[key];
    const context = canvas.getContext('2d');
    const size = canvas.width / kTile;
    const cells = parts[key].cells;
    for (let y = 0; y < kTile; ++y) {
      for (let x = 0; x < kTile; ++x) {
        drawEntry(context, cells ? cells[y * kTile + x] : 0, x * size, y * size, size);
      }
    }
    if (cells && document.activeElement === canvas) {
      outline(context, cursors[key].c * size, cursors[key].r * size, size, '#ffd84a');
    }
  }

  function drawPalette() {
    const context = paletteCanvas.getContext('2d');
    const size = paletteCanvas.width / 16;
    for (let i = 0; i < 256; ++i) {
      drawEntry(context, i, (i % 16) * size, Math.floor(i / 16) * size, size);
    }
    outline(context, (colour % 16) * size, Math.floor(colour / 16) * size, size, '#ffffff');
    if (document.activeElement === paletteCanvas) {
      outline(context, cursors.palette.c * size, cursors.palette.r * size, size, '#ffd84a');
    }
  }

  // Draws the grids named ('map', 'grass', 'water', 'palette'; all of them without a name) at
  // the browser's next frame.
  const stale = new Set();
  function redraw(...keys) {
    const first = stale.size === 0;
    for (const key of keys.length ? keys : ['map', 'grass', 'water', 'palette']) stale.add(key);
    if (!first) return;
    requestAnimationFrame(() => {
      if (stale.has('map')) drawMap();
      for (const key of ['grass', 'water']) {
        if (stale.has(key)) drawTile(key);
      }
      if (stale.has('palette')) drawPalette();
      stale.clear();
    });
  }

  // ---- The files in force, and the history of edits

  function keep(key) {
    try {
      const file = parts[key].file;
      if (file) {
        localStorage.setItem(kStored + key, btoa(String.fromCharCode(...file)));
      } else {
        localStorage.removeItem(kStored + key);
      }
    } catch {
      // storage full or refused: the work goes on, only not kept
    }
  }

  // Part `key` is `file` with `cells` from now on, the program's and kept for the next visit.
  function use(key, file, cells) {
    const part = parts[key];
    part.file = file;
    part.cells = cells;
    keep(key);
    tiledemoPage.putFile(part.name, 'painted', file);
    if (key === 'map') mapCellsStale = true;
    redraw(key);
    describe();
  }

  const snapshot = () => Object.fromEntries(
      Object.entries(parts).map(([key, p]) => [key, {file: p.file, cells: p.cells && p.cells.slice()}]));

  // Before the first change of a step: the files as they were, for Undo to come back to.
  function beginStep() {
    if (history.length === 0) {
      history = [snapshot()];
      at = 0;
    }
  }
  // The step's changes are done.
  function commit() {
    const now = snapshot();
    const last = history[at];
    if (last && Object.keys(parts).every((k) => same(last[k].file, now[k].file))) return;
    history = history.slice(0, at + 1);
    history.push(now);
    if (history.length > kHistory + 1) history.shift();
    at = history.length - 1;
    showButtons();
  }

  function restore(step) {
    for (const [key, saved] of Object.entries(step)) {
      if (same(parts[key].file, saved.file) && parts[key].cells) continue;
      parts[key].own = true;
      use(key, saved.file, saved.cells && saved.cells.slice());
    }
  }
  function undo() {
    if (at <= 0) return;
    at -= 1;
    restore(history[at]);
    showButtons();
  }
  function redo() {
    if (at >= history.length - 1) return;
    at += 1;
    restore(history[at]);
    showButtons();
  }

  function showButtons() {
    $('undo').disabled = at <= 0;
    $('redo').disabled = at >= history.length - 1;
  }

  // ---- Painting

  // The cell `value` goes into; false when it holds it already.
  function set(key, index, value) {
    const part = parts[key];
    if (!part.cells || part.cells[index] === value) return false;
    beginStep();
    const cells = part.cells.slice();
    cells[index] = value;
    part.own = true;
    use(key, fileOf(key, cells), cells);
    return true;
  }

  const brush = () => Number(document.querySelector('input[name="brush"]:checked').value);
  const tool = () => document.querySelector('input[name="tool"]:checked').value;

  // What the map's cell, or a tile's pixel, becomes at (c, r).
  function apply(key, c, r) {
    if (key === 'map') return set('map', c + kColumns * r, brush());
    const cells = parts[key].cells;
    if (!cells) return false;
    const index = r * kTile + c;
    if (tool() === 'pick') {
      pickColour(cells[index]);
      return false;
    }
    if (tool() === 'paint') return set(key, index, colour);
    // Fill: the pixels of the same colour joined to this one, across and down.
    const from = cells[index];
    if (from === colour) return false;
    const filled = cells.slice();
    const stack = [index];
    while (stack.length) {
      const i = stack.pop();
      if (filled[i] !== from) continue;
      filled[i] = colour;
      const x = i % kTile, y = Math.floor(i / kTile);
      if (x > 0) stack.push(i - 1);
      if (x < kTile - 1) stack.push(i + 1);
      if (y > 0) stack.push(i - kTile);
      if (y < kTile - 1) stack.push(i + kTile);
    }
    beginStep();
    parts[key].own = true;
    use(key, tileFile(filled), filled);
    return true;
  }

  function pickColour(index) {
    colour = index;
    cursors.palette.c = index % 16;
    cursors.palette.r = Math.floor(index / 16);
    describe();
    redraw('palette');
  }

  // ---- Pointer and keyboard

  const grids = {
    map: {canvas: mapCanvas, columns: kColumns, rows: kRows},
    grass: {canvas: tileCanvas.grass, columns: kTile, rows: kTile},
    water: {canvas: tileCanvas.water, columns: kTile, rows: kTile},
    palette: {canvas: paletteCanvas, columns: 16, rows: 16},
  };
  const cursors = {map: {c: 0, r: 0}, grass: {c: 0, r: 0}, water: {c: 0, r: 0}, palette: {c: 2, r: 0}};

  // What the cursor of the grid that has the focus is on, said to a screen reader too.
  function describe() {
    const key = Object.keys(grids).find((k) => grids[k].canvas === document.activeElement);
    const cursor = key && cursors[key];
    let text = 'Colour ' + colour + (colour === 0 ? ', the key colour (not drawn)' : '');
    if (key === 'map' && parts.map.cells) {
      const code = parts.map.cells[cursor.c + kColumns * cursor.r];
      text = 'Column ' + cursor.c + ', row ' + cursor.r + ': ' +
             (code === kGrass ? 'grass' : code === kWater ? 'water' : 'empty') +
             (cursor.r >= kHiddenRow ? ' (never shown)' : '');
    } else if ((key === 'grass' || key === 'water') && parts[key].cells) {
      text = (key === 'grass' ? 'Grass' : 'Water') + ' tile, x ' + cursor.c + ', y ' + cursor.r +
             ': colour ' + parts[key].cells[cursor.r * kTile + cursor.c] + '. ' + text;
    } else if (key === 'palette') {
      text = 'Palette entry ' + (cursor.r * 16 + cursor.c) + '. ' + text;
    } else if (!parts.map.cells) {
      text = 'The map is painted once the program has read it.';
    }
    $('studio-cursor').textContent = text;
  }

  function cellAt(grid, e) {
    const box = grid.canvas.getBoundingClientRect();
    const at = (offset, size, count) =>
        Math.min(count - 1, Math.max(0, Math.floor(offset / size * count)));
    return {c: at(e.clientX - box.left, box.width, grid.columns),
            r: at(e.clientY - box.top, box.height, grid.rows)};
  }

  // Every cell on the line from one to the other, so that a quick drag leaves no gap.
  function line(from, to, each) {
    let {c, r} = from;
    const dc = Math.abs(to.c - c), dr = -Math.abs(to.r - r);
    const sc = c < to.c ? 1 : -1, sr = r < to.r ? 1 : -1;
    let error = dc + dr;
    for (;;) {
      each(c, r);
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

  function choose(key, c, r) {
    if (key === 'palette') {
      pickColour(r * 16 + c);
      return;
    }
    apply(key, c, r);
  }

  const kMoves = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
  for (const [key, grid] of Object.entries(grids)) {
    const canvas = grid.canvas;
    let stroke = null;  // the cell a pointer is on, while it is down
    // A pointer paints without taking the keyboard from the picture: keys held there go on
    // scrolling through the edits.
    const picture = $('screen');
    canvas.addEventListener('mousedown', (e) => {
      if (document.activeElement === picture) e.preventDefault();
    });
    canvas.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      if (document.activeElement !== picture) canvas.focus({preventScroll: true});
      try {
        canvas.setPointerCapture(e.pointerId);
      } catch {
        // gone before the page saw it go down
      }
      stroke = cellAt(grid, e);
      Object.assign(cursors[key], stroke);
      choose(key, stroke.c, stroke.r);
      describe();
      redraw(key);
    });
    canvas.addEventListener('pointermove', (e) => {
      if (!stroke) return;
      const cell = cellAt(grid, e);
      if (cell.c === stroke.c && cell.r === stroke.r) return;
      // A drag paints a line; on the palette, and with Fill or Pick, it takes the cell it ends on.
      if (key === 'map' || (key !== 'palette' && tool() === 'paint')) {
        line(stroke, cell, (c, r) => apply(key, c, r));
      } else if (key === 'palette') {
        choose(key, cell.c, cell.r);
      }
      stroke = cell;
      Object.assign(cursors[key], cell);
      describe();
      redraw(key);
    });
    const end = () => {
      if (!stroke) return;
      stroke = null;
      if (history.length) commit();
    };
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
    canvas.addEventListener('lostpointercapture', end);
    canvas.addEventListener('keydown', (e) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const cursor = cursors[key];
      if (e.key === 'Home') {
        cursor.c = cursor.r = 0;
      } else if (kMoves[e.key]) {
        cursor.c = Math.min(grid.columns - 1, Math.max(0, cursor.c + kMoves[e.key][0]));
        cursor.r = Math.min(grid.rows - 1, Math.max(0, cursor.r + kMoves[e.key][1]));
      } else if (e.key === ' ' || e.key === 'Enter') {
        choose(key, cursor.c, cursor.r);
        if (history.length) commit();
      } else {
        return;
      }
      e.preventDefault();
      describe();
      redraw(key);
    });
    canvas.addEventListener('focus', () => {
      describe();
      redraw(key);
    });
    canvas.addEventListener('blur', () => redraw(key));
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

  for (const key of Object.keys(parts)) {
    $('download-' + key).addEventListener('click', () => {
      const part = parts[key];
      const bytes = part.file || (part.cells && fileOf(key, part.cells));
      if (!bytes) return;
      downloaded[key] = bytes;
      tiledemoPage.download(new Blob([bytes], {type: 'application/octet-stream'}), part.name);
    });
  }

  // ---- The link: the three files in the page's address, so that it opens the same work
  // anywhere with no server involved: "#v1." and, in base64url, the files' bytes, each after its
  // length (4 bytes, little-endian), compressed (raw deflate).
  const kLinkMark = '#v1.';
  const base64url = (bytes) => btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-')
                                   .replace(/\//g, '_').replace(/=+$/, '');
  const fromBase64url = (text) => Uint8Array.from(
      atob(text.replace(/-/g, '+').replace(/_/g, '/')), (ch) => ch.charCodeAt(0));
  const through = async (bytes, stream) =>
      new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());

  async function link() {
    const files = Object.entries(parts).map(([key, p]) => p.file || fileOf(key, p.cells));
    const packed = new Uint8Array(files.reduce((n, f) => n + 4 + f.length, 0));
    let at = 0;
    for (const f of files) {
      new DataView(packed.buffer).setUint32(at, f.length, true);
      packed.set(f, at + 4);
      at += 4 + f.length;
    }
    const compressed = await through(packed, new CompressionStream('deflate-raw'));
    return location.href.split('#')[0] + kLinkMark + base64url(compressed);
  }

  // The files a link holds, or null when it holds none.
  async function filesOfLink(hash) {
    if (!hash.startsWith(kLinkMark)) return null;
    const packed = await through(fromBase64url(hash.slice(kLinkMark.length)),
                                 new DecompressionStream('deflate-raw'));
    const files = [];
    for (let at = 0; files.length < 3;) {
      const length = new DataView(packed.buffer).getUint32(at, true);
      if (at + 4 + length > packed.length) return null;
      files.push(packed.slice(at + 4, at + 4 + length));
      at += 4 + length;
    }
    return files;
  }

  $('share').addEventListener('click', async () => {
    if (Object.values(parts).some((p) => !p.cells)) return;
    const text = await link();
    $('link').value = text;
    $('share-line').hidden = false;
    $('link').select();
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // no clipboard here: the link stays selected in its field, to copy by hand
    }
  });

  // A link opened: its files are the program's, as if dropped, and kept as the painted ones; the
  // address loses them again, so that a reload shows the work as it then stands.
  filesOfLink(location.hash).then((files) => {
    if (!files) return;
    window.history.replaceState(null, '', location.href.split('#')[0]);
    const entries = Object.entries(parts);
    tiledemoStudio.replaced(entries.map(([, p]) => p.name));
    entries.forEach(([key, part], i) => {
      part.file = files[i];
      keep(key);
      tiledemoPage.putFile(part.name, 'from the link', files[i], i === entries.length - 1);
    });
  }).catch(() => {
    $('studio-cursor').textContent = 'The link\'s files could not be read: the page shows its own.';
  });

  // The files kept from the last visit are the program's from its first start.
  for (const [key, part] of Object.entries(parts)) {
    try {
      const kept = localStorage.getItem(kStored + key);
      if (!kept) continue;
      part.file = Uint8Array.from(atob(kept), (ch) => ch.charCodeAt(0));
      part.own = true;
      tiledemoPage.putFile(part.name, 'painted', part.file, false);
    } catch {
      // no storage: the page starts from the samples
    }
  }
  describe();

  return {
    // The map a run's program has read: the painter's own until the first edit, and after a
    // reload the kept map's codes, as the program read them.
    mapLoaded(codes) {
      const part = parts.map;
      if (part.own && part.cells) return;
      part.cells = Int16Array.from(codes);
      if (!part.own) part.file = tiledemoPage.userFile(part.name)?.bytes || null;
      mapCellsStale = true;
      describe();
      redraw('map');
    },
    // The tiles as the program loaded them, each a sprite image's header and pixels, and the
    // palette (6 bits a component) they are entries of. A tile smaller than 16 x 16 is painted
    // at the top left of one, the rest key colour.
    tilesLoaded(grass, water, dac) {
      palette = Array.from({length: 256}, (_, i) => {
        const c = (v) => ((v & 0x3f) << 2) | ((v & 0x3f) >> 4);
        return `rgb(${c(dac[3 * i])}, ${c(dac[3 * i + 1])}, ${c(dac[3 * i + 2])})`;
      });
      for (const [key, image] of [['grass', grass], ['water', water]]) {
        const part = parts[key];
        if (part.own && part.cells) continue;
        const width = (image[0] | (image[1] << 8)) / 8, height = image[2] | (image[3] << 8);
        const cells = new Uint8Array(kTile * kTile);
        for (let y = 0; y < Math.min(height, kTile); ++y) {
          for (let x = 0; x < Math.min(width, kTile); ++x) {
            cells[y * kTile + x] = image[4 + y * width + x];
          }
        }
        part.cells = cells;
        if (!part.own) part.file = tiledemoPage.userFile(part.name)?.bytes || null;
      }
      redraw('grass', 'water', 'palette');
    },
    // Whether the painters have the map and both tiles as the program read them.
    ready() { return Object.values(parts).every((p) => p.cells); },
    viewAt(left, top) {
      view = {left, top};
      redraw('map');
    },
    // The user's files, or the samples, take these parts' places: painting goes on from them
    // once the program has read them, and the history starts again.
    replaced(names) {
      for (const [key, part] of Object.entries(parts)) {
        if (!names.includes(part.name)) continue;
        part.own = false;
        part.cells = null;
        part.file = null;
        keep(key);
      }
      if (names.includes(parts.map.name)) view = null;
      history = [];
      at = -1;
      showButtons();
      describe();
      redraw();
    },
    // Whether the painted files may go: asked when one holds edits not downloaded.
    mayDiscard() {
      const unsaved = Object.entries(parts).filter(
          ([key, p]) => p.own && p.file && !same(downloaded[key], p.file));
      if (unsaved.length === 0) return true;
      return window.confirm('Start again from the sample files? ' +
                            unsaved.map(([, p]) => p.name).join(', ') +
                            ' has edits that were not downloaded.');
    },
  };
})();
