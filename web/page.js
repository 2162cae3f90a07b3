//# allFunctionsCalledOnLoad
// The page around the viewer: it puts the user's files into the emulated
// DOS's current folder, starts runs, shows each frame and the transcript and
// answers the key waits. The viewer itself is pixvu.wasm.
'use strict';

(() => {
  const KEY_END = -1;   // no key will come
  const KEY_STOP = -2;  // the STOP key, during a key wait
  const MOMENT_KEY_WAIT = 0;
  const MOMENT_END = 1;
  const FOLDER = '/dos';  // the emulated DOS's current folder
  const MEDIA = '/media';  // where a chosen disk image is kept while it is mounted
  // The font ROM beside the page (the native build's pixvu-font.rom).
  const FONT_FILE = 'pixvu-font.rom';

  const body = document.body;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const transcriptView = document.getElementById('transcript');
  const fileInput = document.getElementById('files');
  const stage = document.getElementById('stage');
  const chosenView = document.getElementById('chosen');
  const statusView = document.getElementById('status');
  const runButton = document.getElementById('run');
  const stopButton = document.getElementById('stop');
  const saveButton = document.getElementById('save');
  const clearButton = document.getElementById('clear');
  const mediumView = document.getElementById('medium');
  const mediumName = document.getElementById('medium-name');
  const foldersView = document.getElementById('folders');
  const ejectButton = document.getElementById('eject');
  const switchBoxes = [...document.querySelectorAll('#switches input')];

  let pixvu = null;
  let running = false;
  const chosen = new Map();  // name -> bytes, as the user gave them
  let medium = null;         // the disk image mounted from A: on: {name, path, drives, folders}
  const unprobed = [];       // files that may be disk images, until the program can look at them
  let media = 0;             // names the images' copies in MEDIA
  const keys = [];           // typed ahead of a key wait
  let keyWaiter = null;      // resolves the key wait in progress
  let stopsPending = 0;      // STOP presses the program has not heard yet
  let keyWaits = 0;
  let shown = null;          // the frame on the canvas: {rgba, width, height, name}
  const utf8 = new TextDecoder('utf-8');
  let firstPictureMs = null;  // since the page's navigation began: the first key wait's frame

  // --- transcript -----------------------------------------------------------

  // Scrolled to its end once a frame: reading its height lays the page out.
  let scrollPending = false;
  function scrollTranscript() {
    if (scrollPending) return;
    scrollPending = true;
    requestAnimationFrame(() => {
      scrollPending = false;
      transcriptView.scrollTop = transcriptView.scrollHeight;
    });
  }

  function appendTranscript(text) {
    transcriptView.append(text);
    scrollTranscript();
  }

  // A line of the page's own, told apart from the program's output.
  function note(text) {
    const line = document.createElement('span');
    line.className = 'note';
    line.textContent = text + '\n';
    transcriptView.append(line);
    scrollTranscript();
  }

  // --- the screen -----------------------------------------------------------

  function fitCanvas() {
    const available = Math.max(stage.clientWidth - 16, 1);
    const tallest = Math.max(window.innerHeight - 120, canvas.height);
    const zoom = Math.max(1, Math.floor(Math.min(available / canvas.width, tallest / canvas.height)));
    canvas.style.width = canvas.width * zoom + 'px';
    canvas.style.height = canvas.height * zoom + 'px';
  }

  function draw(rgba, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      requestAnimationFrame(fitCanvas);
    }
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height),
      0, 0);
  }

  // --- what the program asks of the page (src/host/web/web_main.cpp) -------

  const page = {
    present(rgba, width, height, moment) {
      draw(rgba, width, height);
      if (moment === MOMENT_KEY_WAIT && firstPictureMs === null) firstPictureMs = performance.now();
    },
    // The PNG of the screen just presented, as --snapshot writes it (empty
    // when it could not be made: the transcript says why), ready before the
    // key wait begins.
    snapshot(png, moment) {
      if (moment === MOMENT_KEY_WAIT) {
        keyWaits++;
        shown = png.length ? { png, name: String(keyWaits).padStart(4, '0') + '.png' } : null;
        body.dataset.keyWaits = String(keyWaits);
        body.dataset.state = 'waiting';
        saveButton.disabled = shown === null;
        statusView.textContent = 'Waiting for a key (screen ' + keyWaits + ')';
      } else if (moment === MOMENT_END) {
        shown = png.length ? { png, name: 'exit.png' } : null;
      }
    },
    transcript(bytes) {
      appendTranscript(utf8.decode(bytes));
    },
    // The picture being shown names the page, as it names the window.
    fileOpened(name) {
      document.title = 'pixvu \u2014 ' + utf8.decode(name).replace(/[\u0000-\u001f\u007f-\u009f]/g, '?');
    },
    nextKey() {
      if (stopsPending > 0) {
        stopsPending--;
        return Promise.resolve(KEY_STOP);
      }
      if (keys.length > 0) return Promise.resolve(answered(keys.shift()));
      return new Promise((resolve) => { keyWaiter = resolve; });
    },
    // The key typed ahead, left for its read; -1 when none. DOS looks at it
    // while it writes to the console, where a Ctrl+C breaks the program.
    keyAhead() {
      return keys.length > 0 ? keys[0] : -1;
    },
    // A turn of the event loop; the STOP presses that came meanwhile.
    poll() {
      return new Promise((resolve) => setTimeout(() => {
        const stops = stopsPending;
        stopsPending = 0;
        resolve(stops);
      }, 0));
    },
  };

  function answered(key) {
    body.dataset.state = 'running';
    statusView.textContent = 'Running';
    return key;
  }

  function pushKey(key) {
    if (!running) return;
    if (keyWaiter) {
      const resolve = keyWaiter;
      keyWaiter = null;
      resolve(answered(key));
    } else {
      keys.push(key);
    }
  }

  function pressStop() {
    if (!running) return;
    if (keyWaiter) {
      const resolve = keyWaiter;
      keyWaiter = null;
      resolve(KEY_STOP);
    } else {
      stopsPending++;
    }
  }

  // --- keys -----------------------------------------------------------------

  // The PC-98's own keys, as the window maps the host's: asked of the
  // program's table (host/base/pc98_keys.h) once, before any run, since the
  // program is not to be called into while it waits for a key.
  const NAMED_KEYS = ['Enter', 'Escape', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
    'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    ...Array.from({ length: 15 }, (_, i) => 'F' + (i + 1))];
  const KEYPAD_CODES = [...Array.from({ length: 10 }, (_, i) => 'Numpad' + i), 'NumpadDecimal'];
  const SHIFT = 1;
  const CONTROL = 2;
  const NUM_LOCK = 4;
  const LETTERS = Array.from({ length: 26 }, (_, i) => String.fromCharCode(0x61 + i));
  const namedKeys = new Map();  // key|modifiers -> bytes
  const keypadKeys = new Map();  // code -> bytes, with Num Lock off
  const controlLetters = new Map();  // letter -> bytes, with Ctrl

  function learnKeys(module) {
    const ask = (key, code, modifiers) => [...module.UTF8ToString(module.ccall('pixvu_key_bytes', 'number',
      ['string', 'string', 'number'], [key, code, modifiers]))].map((c) => c.charCodeAt(0));
    for (const key of NAMED_KEYS) {
      for (const modifiers of [0, SHIFT, CONTROL, SHIFT | CONTROL]) {
        namedKeys.set(key + '|' + modifiers, ask(key, '', modifiers | NUM_LOCK));
      }
    }
    for (const code of KEYPAD_CODES) keypadKeys.set(code, ask('', code, 0));
    for (const letter of LETTERS) controlLetters.set(letter, ask(letter, '', CONTROL | NUM_LOCK));
  }

  // The bytes a key types, as in the window: the PC-98's own keys, Ctrl+letter,
  // then text. An empty list for none, 'stop' for STOP.
  function keyBytes(event) {
    // STOP is Pause, as in the window, or Ctrl+\, as in the terminal.
    if (event.key === 'Pause') return 'stop';
    if (event.ctrlKey && !event.altKey && (event.key === '\\' || event.code === 'Backslash')) return 'stop';
    if (event.altKey || event.metaKey) return [];
    const numLock = event.getModifierState ? event.getModifierState('NumLock') : true;
    if (!numLock && keypadKeys.has(event.code)) return keypadKeys.get(event.code);
    const modifiers = (event.shiftKey ? SHIFT : 0) | (event.ctrlKey ? CONTROL : 0);
    const named = namedKeys.get(event.key + '|' + modifiers);
    if (named) return named;
    if (event.ctrlKey && /^[a-z]$/i.test(event.key)) {
      return controlLetters.get(event.key.toLowerCase());  // Ctrl+C too: its 03h breaks the program
    }
    if (event.ctrlKey || event.key.length > 2) return [];
    const code = event.key.codePointAt(0);
    if (event.key.length === 1 && code >= 0x20 && code < 0x7f) return [code];
    if (code >= 0xff61 && code <= 0xff9f) return [code - 0xff61 + 0xa1];  // half-width katakana
    return [];
  }

  canvas.addEventListener('keydown', (event) => {
    if (!pixvu || event.isComposing) return;
    const bytes = keyBytes(event);
    if (bytes === 'stop') {
      event.preventDefault();
      pressStop();
      return;
    }
    if (bytes.length === 0) return;
    event.preventDefault();
    for (const byte of bytes) pushKey(byte);
  });
  stopButton.addEventListener('click', () => {
    pressStop();
    canvas.focus();
  });

  // --- files ----------------------------------------------------------------

  // A name the folder can hold as it is: the user's own, in UTF-8.
  function usableName(name) {
    return name !== '' && name !== '.' && name !== '..' && !name.includes('/') && !name.includes('\0');
  }

  function showChosen() {
    const names = sortedNames();
    chosenView.textContent = names.length ? names.join(', ') : 'No files yet: choose some, or drop them on the screen.';
    clearButton.disabled = names.length === 0 || running;
  }

  function sortedNames() {
    return [...chosen.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  }

  async function addFile(file) {
    if (!usableName(file.name)) {
      note('pixvu: ignored a file without a usable name: ' + JSON.stringify(file.name));
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      note('pixvu: cannot read ' + file.name + ': ' + error.message);
      return;
    }
    // A bitmap is a file of the folder; anything else may be a disk image,
    // which the program tells by its content.
    if (bytes[0] === 0x42 && bytes[1] === 0x4d) chosen.set(file.name, bytes);
    else unprobed.push([file.name, bytes]);
  }

  async function addFiles(list) {
    for (const file of list) await addFile(file);
    probeMedia();
    showChosen();
  }

  // --- a disk image as the drives from A: on --------------------------------

  // The files that may be disk images, while the program is there and idle
  // (it is not to be called into while it waits for a key).
  function probeMedia() {
    if (!pixvu || running) return;
    while (unprobed.length > 0) {
      const [name, bytes] = unprobed.shift();
      pixvu.FS.mkdirTree(MEDIA);
      const path = MEDIA + '/' + ++media;
      pixvu.FS.writeFile(path, bytes);
      const found = mount(path, name);
      if (found.kind === 'none') {
        pixvu.FS.unlink(path);
        chosen.set(name, bytes);
      } else if (found.error) {
        pixvu.FS.unlink(path);
        note('pixvu: cannot mount ' + found.error);
        if (medium) mount(medium.path, medium.name);  // the medium mounted before stays
      } else {
        if (medium) pixvu.FS.unlink(medium.path);
        medium = { name, path, drives: found.drives, folders: found.folders };
      }
    }
    showMedium();
    showChosen();
  }

  function mount(path, name) {
    return JSON.parse(pixvu.ccall('pixvu_mount_medium', 'string', ['string', 'string'], [path, name]));
  }

  function showMedium() {
    mediumView.hidden = medium === null;
    body.dataset.medium = medium ? medium.name : '';
    foldersView.textContent = '';
    if (!medium) return;
    mediumName.textContent = medium.drives.join(', ') + ':';
    if (medium.folders.length === 0) foldersView.textContent = 'no folder on it holds a BMP';
    for (const folder of medium.folders) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'folder';
      button.textContent = folder.shown + ' (' + folder.pictures + ')';
      button.title = 'show ' + folder.pattern + ' with the ticked switches';
      button.disabled = running;
      button.addEventListener('click', () => {
        const switches = switchBoxes.filter((box) => box.checked).map((box) => box.value);
        run([...switches, folder.pattern], [], [], true);
      });
      foldersView.append(button);
    }
  }

  ejectButton.addEventListener('click', () => {
    if (!medium || running) return;
    pixvu.ccall('pixvu_unmount_medium', null, [], []);
    pixvu.FS.unlink(medium.path);
    medium = null;
    showMedium();
  });

  fileInput.addEventListener('change', async () => {
    await addFiles([...fileInput.files]);
    fileInput.value = '';
  });

  clearButton.addEventListener('click', () => {
    chosen.clear();
    showChosen();
  });

  stage.addEventListener('dragover', (event) => {
    event.preventDefault();
    stage.classList.add('dragging');
  });
  stage.addEventListener('dragleave', () => stage.classList.remove('dragging'));
  stage.addEventListener('drop', async (event) => {
    event.preventDefault();
    stage.classList.remove('dragging');
    const files = [];
    for (const item of [...event.dataTransfer.items]) {
      const entry = item.kind === 'file' && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      if (item.kind !== 'file') {
        note('pixvu: ignored a drop that is not a file (' + (item.type || 'unknown') + ')');
      } else if (entry && entry.isDirectory) {
        note('pixvu: ignored the folder ' + entry.name + ': drop the files in it');
      } else {
        const file = item.getAsFile();
        if (file) files.push(file);
        else note('pixvu: ignored a drop that is not a file');
      }
    }
    await addFiles(files);
  });

  // The folder holds exactly these files for the run.
  function fillFolder(files) {
    const FS = pixvu.FS;
    for (const name of FS.readdir(FOLDER)) {
      if (name !== '.' && name !== '..') FS.unlink(FOLDER + '/' + name);
    }
    for (const [name, bytes] of files) FS.writeFile(FOLDER + '/' + name, bytes);
  }

  // --- runs -----------------------------------------------------------------

  // `problems`: lines of the page's own about this run (files that did not
  // come), put in the transcript and the status once the run has started.
  // `onMedium`: the run is of the mounted disk image's drives, not of the
  // chosen files' folder as A:.
  async function run(args, files, problems = [], onMedium = false) {
    if (running || !pixvu) return;
    if (onMedium) mount(medium.path, medium.name);
    else if (medium) pixvu.ccall('pixvu_unmount_medium', null, [], []);
    running = true;
    for (const button of foldersView.querySelectorAll('button')) button.disabled = true;
    ejectButton.disabled = true;
    keys.length = 0;
    stopsPending = 0;
    keyWaits = 0;
    shown = null;
    transcriptView.textContent = '';
    body.dataset.keyWaits = '0';
    body.dataset.state = 'running';
    delete body.dataset.exitCode;
    runButton.disabled = true;
    stopButton.disabled = false;
    saveButton.disabled = true;
    const said = problems.join('; ');
    statusView.textContent = said ? 'Running (' + said + ')' : 'Running';
    for (const problem of problems) note(problem);
    showChosen();
    fillFolder(files);
    pixvu.ccall('pixvu_clear_arguments', null, [], []);
    for (const arg of args) pixvu.ccall('pixvu_add_argument', null, ['string'], [arg]);
    canvas.focus();
    let code;
    try {
      code = await pixvu.ccall('pixvu_run', 'number', [], [], { async: true });
    } catch (error) {
      note('pixvu: the run failed: ' + error);
      code = 70;
    }
    running = false;
    keyWaiter = null;
    body.dataset.exitCode = String(code);
    body.dataset.state = 'ended';
    statusView.textContent = 'Ended with exit code ' + code + (said ? ' (' + said + ')' : '');
    runButton.disabled = false;
    stopButton.disabled = true;
    saveButton.disabled = shown === null;
    ejectButton.disabled = false;
    probeMedia();
  }

  runButton.addEventListener('click', () => {
    const switches = switchBoxes.filter((box) => box.checked).map((box) => box.value);
    const names = sortedNames();
    run([...switches, ...names], names.map((name) => [name, chosen.get(name)]));
  });

  async function snapshotBytes() {
    return shown ? shown.png : null;
  }

  saveButton.addEventListener('click', async () => {
    if (!shown) return;
    const name = shown.name;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([await snapshotBytes()], { type: 'image/png' }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  });

  // --- ?file=URL&file=URL&args=/T%20/I -------------------------------------

  // The file name a link's path ends in, or null.
  function linkedName(url) {
    const segments = url.pathname.split('/');
    let name;
    try {
      name = decodeURIComponent(segments[segments.length - 1]);
    } catch {
      return null;
    }
    return usableName(name) ? name : null;
  }

  // Only files beside the page: a shared link makes no visitor's browser ask
  // another server, so a redirect is never followed (it could lead anywhere).
  // {name, bytes} or {name, problem}; name is null when the link names no file.
  async function fetchBeside(spec) {
    const url = new URL(spec, document.baseURI);
    const name = linkedName(url);
    const shown = name ?? spec;
    if (url.origin !== location.origin) return { name: null, problem: spec + ': not beside the page' };
    if (name === null) return { name: null, problem: spec + ': no usable file name' };
    let response;
    try {
      response = await fetch(url, { redirect: 'error', credentials: 'same-origin' });
    } catch {
      return { name, problem: shown + ': no answer, or a redirect, which the page does not follow' };
    }
    if (response.redirected || new URL(response.url).origin !== location.origin) {
      return { name, problem: shown + ': it came from elsewhere' };
    }
    if (!response.ok) return { name, problem: shown + ': ' + response.status + ' ' + response.statusText };
    try {
      return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
    } catch (error) {
      return { name, problem: shown + ': ' + error.message };
    }
  }

  // The query's files, fetched while the program loads.
  function fetchQueryFiles(query) {
    return Promise.all(query.getAll('file').map(fetchBeside));
  }

  async function runFromQuery(query, fetching) {
    if (query.getAll('file').length === 0) return;
    const fetched = await fetching;
    const files = fetched.filter((file) => file.bytes).map((file) => [file.name, file.bytes]);
    const args = (query.get('args') || '').split(/\s+/).filter((arg) => arg !== '');
    // The page shows what runs: the files as chosen, the switches it has boxes for checked.
    for (const [name, bytes] of files) chosen.set(name, bytes);
    for (const box of switchBoxes) {
      box.checked = args.some((arg) => arg.length >= 2 && '/-'.includes(arg[0]) &&
        arg[1].toUpperCase() === box.value[1]);
    }
    // A file that did not come still goes to the viewer by its name, which
    // then says it cannot find it, as it would natively.
    const names = fetched.filter((file) => file.name !== null).map((file) => file.name);
    const problems = fetched.filter((file) => file.problem).map((file) => 'pixvu: cannot fetch ' + file.problem);
    await run([...args, ...names], files, problems);
  }

  // --- start ----------------------------------------------------------------

  // The font's file, fetched while the program loads (from the page's head
  // on); where it goes is the program's to say.
  async function fetchFont() {
    const boot = window.pixvuBoot;
    const response = await (boot ? boot.font : fetch(FONT_FILE));
    if (!response.ok) throw new Error(FONT_FILE + ': ' + response.status + ' ' + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  }

  async function start() {
    requestAnimationFrame(fitCanvas);
    window.addEventListener('resize', fitCanvas);
    const query = new URLSearchParams(location.search);
    const font = fetchFont();
    font.catch(() => {});  // said below, once the transcript is there to say it
    const fetching = fetchQueryFiles(query);
    const module = await createPixvu({
      pixvuPage: page,
      // The program compiled from its fetch while the scripts loaded.
      instantiateWasm: window.pixvuBoot ? (imports, receive) => {
        window.pixvuBoot.program
          .then((program) => WebAssembly.instantiate(program, imports).then((instance) => receive(instance, program)))
          .catch((error) => failedToStart(error));
        return {};
      } : undefined,
      print: (text) => note(text),
      printErr: (text) => note(text),
    });
    const fontPath = module.UTF8ToString(module._pixvu_font_path());
    try {
      const bytes = await font;
      module.FS.mkdirTree(fontPath.slice(0, fontPath.lastIndexOf('/')) || '/');
      module.FS.writeFile(fontPath, bytes);
    } catch (error) {
      note('pixvu: no font: ' + error.message);  // the screens show no text, as natively without one
    }
    module.FS.mkdirTree(FOLDER);
    module.FS.chdir(FOLDER);
    learnKeys(module);
    pixvu = module;
    probeMedia();
    runButton.disabled = false;
    body.dataset.state = 'ready';
    statusView.textContent = 'Ready';
    showChosen();
    await runFromQuery(query, fetching);
  }

  // For the page's tests and anyone at the console.
  window.pixvuPage = {
    snapshotBytes,
    get firstPictureMs() { return firstPictureMs; },
  };

  function failedToStart(error) {
    note('pixvu: the page could not start: ' + error);
    statusView.textContent = 'Failed to start';
    body.dataset.state = 'failed';
  }

  start().catch(failedToStart);
})();
