// The page that runs diskmaps: its console is the terminal pane and the
// answer field, its files stay in the page's memory and are offered as
// downloads when the run ends. Each run is a new instance of the program's
// module (diskmaps.js and diskmaps.wasm, beside this page); the module calls
// the host below through the web platform of its run-time.
'use strict';

(() => {
  // Code page 1252: the bytes 0x80 to 0x9F; the others are the Unicode
  // characters of the same number. The five bytes without a character
  // stand for the control characters of their number.
  const kHighCharacters = [
    0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
    0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178,
  ];
  const kByteOfHigh = new Map(kHighCharacters.map((c, i) => [c, 0x80 + i]));

  function Decode1252(bytes) {
    let text = '';
    for (const byte of bytes) {
      text += String.fromCharCode(
          byte >= 0x80 && byte < 0xA0 ? kHighCharacters[byte - 0x80] : byte);
    }
    return text;
  }

  // A character without a byte in the code page becomes '?'.
  function Encode1252(text) {
    const bytes = [];
    for (const character of text) {
      const c = character.codePointAt(0);
      if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
        bytes.push(c);
      } else {
        bytes.push(kByteOfHigh.get(c) ?? 0x3F);
      }
    }
    return Uint8Array.from(bytes);
  }

  const kLineFeed = 0x0A;
  const kFirstFileHandle = 3;
  // The I/O codes of the run that the page gives.
  const kPathNotFound = 3;
  const kInvalidHandle = 6;

  const terminal = document.getElementById('terminal');
  const form = document.getElementById('answer-form');
  const field = document.getElementById('answer');
  const sendButton = document.getElementById('send');
  const endButton = document.getElementById('end-input');
  const status = document.getElementById('status');
  const engine = document.getElementById('engine');
  const downloads = document.getElementById('downloads');
  const picture = document.getElementById('picture');
  const restartButton = document.getElementById('restart');

  let wasmBinary = null;
  let run = null;

  // What the tests and the benchmark read of the last run.
  const record = {
    consoleBytes: [],
    files: [],
    exitCode: null,
    startTime: 0,
    lastAnswerTime: 0,
    endTime: 0,
  };
  window.diskmapsPage = record;

  function ShowOutput(bytes) {
    const span = document.createElement('span');
    span.className = 'out';
    span.textContent = Decode1252(bytes);
    terminal.append(span);
    terminal.scrollTop = terminal.scrollHeight;
  }

  function ShowEcho(text) {
    const span = document.createElement('span');
    span.className = 'echo';
    span.textContent = text;
    terminal.append(span);
    terminal.scrollTop = terminal.scrollHeight;
  }

  function SetInputEnabled(enabled) {
    field.disabled = !enabled;
    sendButton.disabled = !enabled;
    endButton.disabled = !enabled;
  }

  // Hands the waiting read the next line of the input, as a terminal does:
  // at most one line, at most the bytes asked for; an empty chunk is the end
  // of the input.
  function ServeInput() {
    if (run.waiting === null || run.input.length === 0) return;
    const {capacity, resolve} = run.waiting;
    const chunk = run.input[0];
    let length = chunk.indexOf(kLineFeed) + 1 || chunk.length;
    length = Math.min(length, capacity);
    if (length === chunk.length) {
      run.input.shift();
    } else {
      run.input[0] = chunk.subarray(length);
    }
    run.waiting = null;
    resolve(chunk.slice(0, length));
  }

  function SendAnswer(text) {
    if (run === null || run.ended) return;
    ShowEcho(text + '\n');
    run.input.push(Encode1252(text + '\n'));
    record.lastAnswerTime = performance.now();
    ServeInput();
  }

  function EndInput() {
    if (run === null || run.ended) return;
    run.input.push(new Uint8Array(0));
    ServeInput();
  }

  function OfferDownloads(files) {
    for (const {name, blob} of files) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.textContent = link.download;
      const item = document.createElement('li');
      item.append(link, ` (${blob.size} octets)`);
      downloads.append(item);
    }
  }

  function ClearDownloads() {
    for (const link of downloads.querySelectorAll('a')) {
      URL.revokeObjectURL(link.href);
    }
    downloads.replaceChildren();
    picture.replaceChildren();
  }

  function EndRun(exitCode) {
    if (run.ended) return;
    run.ended = true;
    run.trapHandler = null;
    record.endTime = performance.now();
    record.exitCode = exitCode;
    const written = [...run.files.values()].filter((file) => !file.superseded);
    record.files = written.map((file) => ({
      name: Decode1252(file.name),
      blob: new Blob(file.chunks, {type: 'application/octet-stream'}),
    }));
    SetInputEnabled(false);
    status.textContent = `Fin de l'exécution, code de sortie ${exitCode}.`;
    OfferDownloads(record.files);
    restartButton.hidden = false;
    restartButton.focus();
  }

  // The host that the module's platform calls.
  function MakeHost(thisRun) {
    return {
      read(capacity) {
        return new Promise((resolve) => {
          thisRun.waiting = {capacity, resolve};
          ServeInput();
        });
      },
      write(handle, bytes) {
        if (handle === 1) {
          record.consoleBytes.push(...bytes);
          ShowOutput(bytes);
          return 0;
        }
        const file = thisRun.files.get(handle);
        if (file === undefined || !file.open) return kInvalidHandle;
        file.chunks.push(bytes);
        return 0;
      },
      // A name is one file of the page: no folders. The same name again
      // empties the file, as on a disk: the earlier one is not offered.
      createFile(name) {
        if (name.includes(0x2F) || name.includes(0x5C)) return -kPathNotFound;
        const text = Decode1252(name);
        for (const file of thisRun.files.values()) {
          if (Decode1252(file.name) === text) file.superseded = true;
        }
        const handle = thisRun.nextHandle++;
        thisRun.files.set(handle, {name, chunks: [], open: true});
        return handle;
      },
      close(handle) {
        if (handle === 0 || handle === 1) return 0;
        const file = thisRun.files.get(handle);
        if (file === undefined || !file.open) return kInvalidHandle;
        file.open = false;
        return 0;
      },
      now() {
        return Date.now();
      },
      modulePath() {
        return new URL('diskmaps.wasm', document.baseURI).href;
      },
      moduleSize() {
        return wasmBinary.byteLength;
      },
      listenForTraps(handler, words) {
        thisRun.trapHandler = handler;
        thisRun.trapWords = words;
      },
      end(exitCode) {
        EndRun(exitCode);
      },
    };
  }

  // A trap of the engine (or its stack exhausted) while the module runs:
  // the module's fault handler reports it; the engine's own message is shown
  // beside the report.
  function OnEngineError(error) {
    if (run === null || run.ended) return;
    const isTrap = error instanceof WebAssembly.RuntimeError ||
        error instanceof RangeError;
    if (!isTrap) return;
    engine.hidden = false;
    engine.textContent = `Le moteur WebAssembly a signalé : ${error.message}`;
    const handler = run.trapHandler;
    if (handler === null) {
      EndRun(1);
      return;
    }
    const message = String(error.message);
    const row = run.trapWords.findIndex((words) => message.includes(words)) + 1;
    const frame = /wasm-function\[\d+\]:0x([0-9a-f]+)/.exec(String(error.stack));
    const offset = frame === null ? 0 : parseInt(frame[1], 16);
    run.trapHandler = null;
    handler(row, offset);
  }

  window.addEventListener('error', (event) => OnEngineError(event.error));
  window.addEventListener(
      'unhandledrejection', (event) => OnEngineError(event.reason));

  async function StartRun() {
    ClearDownloads();
    terminal.replaceChildren();
    engine.hidden = true;
    restartButton.hidden = true;
    record.consoleBytes = [];
    record.files = [];
    record.exitCode = null;
    record.startTime = performance.now();
    const thisRun = {
      input: [],
      waiting: null,
      files: new Map(),
      nextHandle: kFirstFileHandle,
      ended: false,
      trapHandler: null,
      trapWords: [],
    };
    run = thisRun;
    status.textContent = 'Le programme tourne.';
    SetInputEnabled(true);
    field.value = '';
    field.focus();
    await DiskmapsModule({
      wasmBinary,
      diskmapsHost: MakeHost(thisRun),
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const text = field.value;
    field.value = '';
    SendAnswer(text);
  });
  field.addEventListener('keydown', (event) => {
    if (event.ctrlKey && (event.key === 'd' || event.key === 'D') &&
        field.value === '') {
      event.preventDefault();
      EndInput();
    }
  });
  endButton.addEventListener('click', () => {
    EndInput();
    field.focus();
  });
  restartButton.addEventListener('click', () => StartRun());

  async function Load() {
    const response = await fetch('diskmaps.wasm');
    if (!response.ok) throw new Error(`diskmaps.wasm: ${response.status}`);
    wasmBinary = new Uint8Array(await response.arrayBuffer());
    await StartRun();
  }

  Load().catch((error) => {
    status.textContent = `Le programme n'a pas pu être chargé : ${error}`;
  });
})();
