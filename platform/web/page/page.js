// The page around sim51's canvas: the program's keys (the keyboard and the
// on-screen keys), the picture at whole scales, the whole screen, and the
// files of the program's current directory (/sim51): the examples at
// start, the files the user opens or drops on the page, downloads of what
// the program wrote, kept in this browser's IndexedDB across reloads.
'use strict';

(function () {
  const HOME = '/sim51';
  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
  const statusLine = document.getElementById('status');
  const list = document.getElementById('list');
  const image = ctx.createImageData(640, 480);

  // ---- Keys ---------------------------------------------------------------

  // The keys the program takes (platform/web/keys.cpp maps them): the page
  // keeps them from the browser while it has the focus.
  const NAMED = new Set(['Enter', 'Escape', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
    'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
  const keys = [];
  let wake = null;  // resolves the program's wait
  // What tests wait on: the program's waits for a key (with the canvas as it
  // was then), those at the last key, the frames drawn, a running program's
  // polls for keys, the exit status, the last wait for a key whose files
  // are stored in IndexedDB; and for measurements, when the canvas first
  // showed something and when the program's first frame (milliseconds
  // since the page began to load).
  const state = { idle: 0, keyIdle: 0, frames: 0, polls: 0, snapshot: null, exited: null, pageTurns: 0, stored: 0,
    firstPicture: null, firstFrame: null };

  function pushKey(key, mods) {
    keys.push({ key, mods });
    state.keyIdle = state.idle;
    if (wake) wake();
  }

  function takes(e) {
    if (NAMED.has(e.key)) return true;
    return [...e.key].length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey;
  }

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement) return;
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (!takes(e)) return;
    e.preventDefault();
    pushKey(e.key, (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0));
  });

  for (const b of document.querySelectorAll('#keys button[data-key]')) {
    b.addEventListener('click', () => {
      pushKey(b.dataset.key, 0);
      canvas.focus();
    });
  }

  // ---- The picture ----------------------------------------------------------

  function fit() {
    const full = document.fullscreenElement != null;
    const bars = full ? 0 : document.getElementById('keys').offsetHeight + 8;
    const w = full ? window.innerWidth : document.documentElement.clientWidth;
    const h = window.innerHeight - bars;
    const scale = Math.max(1, Math.min(Math.floor(w / 640), Math.floor(h / 480)));
    canvas.style.width = 640 * scale + 'px';
    canvas.style.height = 480 * scale + 'px';
  }

  function toggleFullscreen() {
    const stage = document.getElementById('stage');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  document.getElementById('full').addEventListener('click', () => {
    toggleFullscreen();
    canvas.focus();
  });
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  // ---- Waits: a timer, or the page's next message ------------------------------

  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => {
    state.pageTurns++;
    const r = turns.shift();
    if (r) r();
  };

  function wait(ms) {
    return new Promise((resolve) => {
      let done = false;
      const finish = () => {
        if (done) return;
        done = true;
        wake = null;
        resolve();
      };
      if (keys.length) {
        finish();
        return;
      }
      wake = finish;
      if (ms > 0) {
        setTimeout(finish, ms);
      } else {
        turns.push(finish);
        channel.port2.postMessage(0);
      }
    });
  }

  // ---- Files ------------------------------------------------------------------

  let FS = null;
  let shipped = new Map();  // example name -> its content's length and time at start
  let syncing = false, syncAgain = false;

  function persist() {
    if (!FS) return;
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    const covers = state.idle;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) show('The files could not be kept in this browser: ' + err);
      if (syncAgain) {
        syncAgain = false;
        persist();
      } else {
        state.stored = covers;
      }
    });
  }

  function homeFiles() {
    return FS.readdir(HOME).filter((n) => n !== '.' && n !== '..').map((n) => {
      const st = FS.stat(HOME + '/' + n);
      return { name: n, size: st.size, mtime: st.mtime.getTime(), dir: FS.isDir(st.mode) };
    }).filter((f) => !f.dir);
  }

  // A file's bytes whatever its mode bits say (a file the program made
  // under a umask that left it no read bit is still the user's).
  function fileBytes(p) {
    try {
      return FS.readFile(p);
    } catch (e) {
      const node = FS.lookupPath(p).node;
      return Uint8Array.from((node.contents || []).slice(0, node.usedBytes));
    }
  }

  function download(name) {
    const data = fileBytes(HOME + '/' + name);
    const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function showFiles() {
    if (!FS) return;
    const files = homeFiles().sort((a, b) => a.name.localeCompare(b.name));
    list.replaceChildren(...files.map((f) => {
      const li = document.createElement('li');
      const s = shipped.get(f.name);
      if (!s || s.mtime !== f.mtime || s.size !== f.size) li.className = 'new';
      const a = document.createElement('a');
      a.href = '#';
      a.textContent = f.name;
      a.title = 'Download ' + f.name + ' (' + f.size + ' bytes)';
      a.dataset.file = f.name;
      a.addEventListener('click', (e) => {
        e.preventDefault();
        download(f.name);
      });
      li.appendChild(a);
      return li;
    }));
  }

  async function addFiles(fileList) {
    if (!FS) return;
    const names = [];
    for (const f of fileList) {
      const name = f.name.replace(/[\/\\]/g, '_');
      FS.writeFile(HOME + '/' + name, new Uint8Array(await f.arrayBuffer()));
      names.push(name);
    }
    persist();
    showFiles();
    if (names.length) statusLine.textContent = names.join(', ') + ' now in the current directory (L ' + names[0] + ' loads it)';
    canvas.focus();
  }

  const input = document.getElementById('open');
  input.addEventListener('change', () => {
    addFiles(input.files).then(() => { input.value = ''; });
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('drop');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('drop'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('drop');
    if (e.dataTransfer && e.dataTransfer.files.length) addFiles(e.dataTransfer.files);
  });

  document.getElementById('clear').addEventListener('click', () => {
    if (!window.confirm('Forget the files kept in this browser and start again?')) return;
    const req = indexedDB.deleteDatabase(HOME);
    req.onsuccess = req.onerror = req.onblocked = () => location.reload();
  });

  // ---- The program ------------------------------------------------------------

  // Until the program draws its screen, the canvas shows what it prints, as
  // the terminal that starts the desktop program does.
  const printedLines = [];
  function print(text) {
    console.log(text);
    if (state.frames) return;
    printedLines.push(text);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, 640, 480);
    ctx.fillStyle = '#aaa';
    ctx.font = '16px monospace';
    ctx.textBaseline = 'top';
    printedLines.slice(-30).forEach((l, i) => ctx.fillText(l, 0, i * 16));
    if (state.firstPicture == null) state.firstPicture = performance.now();
  }

  function show(text) {
    if (text) statusLine.textContent = text;
    console.log(text);
  }

  const args = new URLSearchParams(location.search).getAll('arg');

  window.Module = {
    arguments: args,
    canvas,
    print,
    printErr: show,
    // No terminal behind the page: standard input is at its end.
    stdin: () => null,
    preRun: [() => {
      FS = Module.FS;
      FS.mkdir(HOME);
      FS.mount(FS.filesystems.IDBFS, {}, HOME);
      Module.addRunDependency('sim51-files');
      FS.syncfs(true, (err) => {
        if (err) show('The kept files could not be read: ' + err);
        Module.removeRunDependency('sim51-files');
      });
    }],
    onRuntimeInitialized: () => {
      // The examples join the kept files; a kept file of the same name wins.
      const kept = new Set(FS.readdir(HOME));
      for (const n of FS.readdir('/examples')) {
        if (n === '.' || n === '..') continue;
        if (!kept.has(n)) FS.writeFile(HOME + '/' + n, FS.readFile('/examples/' + n));
        const st = FS.stat(HOME + '/' + n);
        shipped.set(n, { size: st.size, mtime: st.mtime.getTime() });
      }
      FS.chdir(HOME);
      statusLine.textContent = 'Open a HEX file or drop one on the page; it goes into the current directory.';
      showFiles();
      canvas.focus();
    },
    onExit: (code) => {
      state.exited = code;
      persist();
      showFiles();
      statusLine.textContent = 'sim51 has ended (exit status ' + code + '); reload the page to start again.';
    },
    sim51: {
      takeKey: () => keys.shift() || null,
      // The rows y .. y + h of the picture, of which x .. x + w changed.
      draw: (rows, x, y, w, h) => {
        image.data.set(rows, y * 640 * 4);
        ctx.putImageData(image, 0, 0, x, y, w, h);
        if (!state.frames++) state.firstFrame = performance.now();
        if (state.firstPicture == null) state.firstPicture = state.firstFrame;
      },
      wait,
      polled: () => { state.polls++; },
      // Waiting for a key with the picture up to date: what was written is
      // kept and offered for download.
      idle: () => {
        state.idle++;
        state.snapshot = ctx.getImageData(0, 0, 640, 480);
        persist();
        showFiles();
      },
    },
  };
  window.sim51Page = { state, download, addFiles, persist, keys };
})();
