// The page: the program's own dialogue, compiled to WebAssembly, in the page's own elements. What
// the program writes goes to a transcript; what the person types goes in a native input line
// right after the prompt, so that phone keyboards, voice typing, paste, arrows, undo and screen
// readers all work as the browser makes them work. Enter sends the line, which stays in the
// transcript as a terminal's echo leaves it; Ctrl-D on an empty line ends input.
// The final wait takes one key (or a tap on a touch screen); then a line tells how to start
// again, and one more key starts a fresh dialogue. "Ricomincia" starts one at any moment.
// The page's side of the program's console is the `consoleHost` of console-bridge.js.
'use strict';

(() => {
  // The burst that holds a key: events less than 20 ms apart, for at most a second. A held
  // key's repeat comes later than that, and is a key of its own.
  const QUIET_INTERVAL_MS = 20;
  const BURST_LIMIT_MS = 1000;
  const startAgainLine = 'Programma terminato. Premere un tasto per ricominciare.';

  // This version's mark, as the page asked for this script (?v=...): the program is asked for
  // with it too.
  const versionMark = new URL(document.currentScript.src).search;
  const root = document.documentElement;
  const consoleView = document.getElementById('console');
  const controls = document.getElementById('controls');
  const transcript = document.getElementById('transcript');
  const lineForm = document.getElementById('line-form');
  const line = document.getElementById('line');
  const lineLabel = document.getElementById('line-label');
  const restartButton = document.getElementById('restart');
  const problem = document.getElementById('problem');

  // What the page shows of itself, for the person and for tests: the state of the run
  // (data-state on the root element) and the bytes the program wrote in it.
  const session = { output: '' };
  window.sommaFrazioni = {
    get state() { return root.dataset.state; },
    get output() { return session.output; },
  };
  function setState(state) {
    root.dataset.state = state;
  }

  // Instead of a blank page: what happened, and what to do, in the page itself (some browsers'
  // consoles cannot be read by those who need to know).
  function showProblem(message) {
    problem.textContent = message;
    problem.classList.add('shown');
    problem.hidden = false;
    consoleView.hidden = true;
    controls.hidden = true;
    setState('failed');
  }
  const fromAServer = "Aprirla dall'indirizzo di un server web, con tutti i file della sua cartella " +
    '(per esempio: nella cartella, «python3 -m http.server», poi l\'indirizzo che il server indica).';

  // The script runs: the page's own text for a page whose script is missing stays hidden.
  problem.hidden = true;

  // ---- The transcript ----

  const decoder = new TextDecoder();
  // The line the transcript ends with (the prompt being answered) and the last whole line.
  let openLine = '';
  let lastWholeLine = '';

  function appendToTranscript(text) {
    if (text === '') {
      return;
    }
    transcript.append(text);
    const lines = text.split('\n');
    if (lines.length === 1) {
      openLine += text;
    } else {
      lastWholeLine = lines.length > 2 ? lines[lines.length - 2] : openLine + lines[0];
      openLine = lines[lines.length - 1];
    }
    line.scrollIntoView({ block: 'nearest' });
  }

  function clearTranscript() {
    transcript.textContent = '';
    openLine = '';
    lastWholeLine = '';
  }

  // The input line is named by what it answers: the prompt before it, or the last line written.
  function labelTheLine() {
    lineLabel.textContent = (openLine.trim() || lastWholeLine.trim() || 'Riga da inviare al programma');
    line.focus({ preventScroll: true });
    line.scrollIntoView({ block: 'nearest' });
  }

  // ---- Input: what the person sent and the program has not read yet ----

  const encoder = new TextEncoder();
  // Lines sent (Uint8Array), or null for an end of input (Ctrl-D on an empty line).
  let sent = [];
  let reader = null;  // the read waiting for input: its resolve function

  function send(bytes) {
    sent.push(bytes);
    if (reader !== null) {
      const resolve = reader;
      reader = null;
      resolve();
    }
  }

  // Sends text as a terminal does, echoed where it was typed: with a line end, the line;
  // without one (Ctrl-D after text), the text as it stands.
  function sendText(text, withLineEnd) {
    appendToTranscript(withLineEnd ? `${text}\n` : text);
    send(encoder.encode(withLineEnd ? `${text}\n` : text));
  }

  // Takes at most capacity bytes of what was sent, up to one line end; null when nothing is.
  function takeSent(capacity) {
    if (sent.length === 0) {
      return null;
    }
    const first = sent[0];
    if (first === null) {
      sent.shift();
      return new Uint8Array(0);
    }
    const lineEnd = first.indexOf(10);
    const length = Math.min(capacity, lineEnd === -1 ? first.length : lineEnd + 1);
    if (length === first.length) {
      sent.shift();
    } else {
      sent[0] = first.subarray(length);
    }
    return first.subarray(0, length);
  }

  // ---- Waiting for a key ----

  // While the page waits for a key, every key, text without a key event, paste and tap is an
  // event of the wait: the first ends it once its burst is over, and none of them is input.
  let keyWait = null;

  function waitForKey() {
    sent = [];
    line.value = '';
    return new Promise((resolve) => {
      keyWait = { resolve, first: 0, quietTimer: 0, limitTimer: 0 };
    });
  }

  function keyEvent() {
    const wait = keyWait;
    line.value = '';
    if (wait === null) {
      return;
    }
    const finish = () => {
      clearTimeout(wait.quietTimer);
      clearTimeout(wait.limitTimer);
      if (keyWait === wait) {
        keyWait = null;
        line.value = '';
        wait.resolve();
      }
    };
    clearTimeout(wait.quietTimer);
    wait.quietTimer = setTimeout(finish, QUIET_INTERVAL_MS);
    if (wait.first === 0) {
      wait.first = performance.now();
      wait.limitTimer = setTimeout(finish, BURST_LIMIT_MS);
    }
  }

  // Keys that keep their page meaning at a wait: moving the focus, and shortcuts (copy, zoom).
  function isPageKey(event) {
    return event.ctrlKey || event.metaKey || event.altKey || event.key === 'Tab' ||
      ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock', 'Fn'].includes(event.key);
  }
  // A phone keyboard or an input method sends a key whose text arrives later, as an input event.
  function isComposing(event) {
    return event.isComposing || event.keyCode === 229 || event.key === 'Process' || event.key === 'Unidentified';
  }

  document.addEventListener('keydown', (event) => {
    if (event.target === restartButton) {
      return;
    }
    if (keyWait !== null) {
      if (!isPageKey(event) && !isComposing(event)) {
        event.preventDefault();
        keyEvent();
      }
      return;
    }
    if (event.target !== line) {
      return;
    }
    // Ctrl-D: on an empty line, the end of input; after text, the text without a line end.
    if (event.ctrlKey && !event.altKey && !event.metaKey && (event.key === 'd' || event.key === 'D')) {
      event.preventDefault();
      if (line.value === '') {
        send(null);
      } else {
        sendText(line.value, false);
        line.value = '';
      }
    }
  });

  line.addEventListener('input', () => {
    if (keyWait !== null) {
      keyEvent();
    }
  });

  // Enter, a phone keyboard's send key, or a voice command's: the form's own submission.
  lineForm.addEventListener('submit', (event) => {
    event.preventDefault();
    if (keyWait !== null) {
      keyEvent();
      return;
    }
    sendText(line.value, true);
    line.value = '';
  });

  // A paste of several lines goes as a terminal sends it: each whole line to the program,
  // echoed, and what follows the last line end left in the input.
  line.addEventListener('paste', (event) => {
    if (keyWait !== null) {
      event.preventDefault();
      keyEvent();
      return;
    }
    const pasted = event.clipboardData?.getData('text/plain') ?? '';
    if (!/[\r\n]/.test(pasted)) {
      return;
    }
    event.preventDefault();
    const start = line.selectionStart ?? line.value.length;
    const end = line.selectionEnd ?? line.value.length;
    const text = line.value.slice(0, start) + pasted.replace(/\r\n?/g, '\n') + line.value.slice(end);
    const lines = text.split('\n');
    const rest = lines.pop();
    for (const whole of lines) {
      sendText(whole, true);
    }
    line.value = rest;
    line.setSelectionRange(rest.length, rest.length);
  });

  // A tap on a touch screen is a key at a wait; a click of a mouse is not, so that text can be
  // selected and copied. Either brings the input line (and a phone's keyboard) unless text was
  // selected.
  consoleView.addEventListener('pointerdown', (event) => {
    if ((event.pointerType === 'touch' || event.pointerType === 'pen') && keyWait !== null) {
      keyEvent();
    }
  });
  consoleView.addEventListener('click', () => {
    if (document.getSelection()?.isCollapsed !== false) {
      line.focus({ preventScroll: true });
    }
  });

  // A phone's keyboard takes half the screen: the input line stays in sight above it.
  window.visualViewport?.addEventListener('resize', () => {
    if (document.activeElement === line) {
      line.scrollIntoView({ block: 'nearest' });
    }
  });

  // ---- The program ----

  // The program compiled once per page: every run instantiates the same module, so a run starts
  // in milliseconds, and a new version put on the server mid-visit is never mixed with this
  // page's script. The bytes are compiled whatever type the server gives them.
  async function compileProgram() {
    const response = await fetch(`somma-frazioni.wasm${versionMark}`);
    if (!response.ok) {
      throw new Error(`il server risponde ${response.status} ${response.statusText}`.trim());
    }
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
    if (type === 'application/wasm' && WebAssembly.compileStreaming) {
      return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
  }

  let currentRun = null;
  let serviceWorkerRegistered = false;

  // One run of the program. A run that "Ricomincia" has left is cut off from the page: its
  // writes go nowhere and its reads never return, and the garbage collector frees it.
  function startRun(programModule) {
    const run = {};
    currentRun = run;
    const current = () => currentRun === run;
    const never = new Promise(() => {});
    session.output = '';
    clearTranscript();
    sent = [];
    reader = null;
    keyWait = null;
    line.value = '';
    setState('running');

    const consoleHost = {
      writeBytes(fd, bytes) {
        if (!current()) {
          return;
        }
        if (fd === 1) {
          session.output += String.fromCharCode(...bytes);
        }
        appendToTranscript(decoder.decode(bytes, { stream: true }));
      },
      readLine(capacity) {
        if (!current()) {
          return never;
        }
        const taken = takeSent(capacity);
        if (taken !== null) {
          return taken;
        }
        return new Promise((resolve) => {
          reader = resolve;
          setState('reading');
          labelTheLine();
          if (!serviceWorkerRegistered) {
            performance.mark('somma-first-prompt');
            registerServiceWorker();
          }
        }).then(() => {
          setState('running');
          return takeSent(capacity);
        });
      },
      awaitFinalKey() {
        if (!current()) {
          return never;
        }
        const waited = waitForKey();
        setState('waiting-for-key');
        labelTheLine();
        return waited.then(() => {
          setState('running');
          return current() ? undefined : never;
        });
      },
    };

    createSommaFrazioni({
      consoleHost,
      instantiateWasm(imports, receiveInstance) {
        WebAssembly.instantiate(programModule, imports)
          .then((instance) => receiveInstance(instance))
          .catch((error) => showProblem(`Il programma non si avvia: ${error.message}. Ricaricare la pagina.`));
        return {};
      },
    })
      .then((program) => (current() ? program.ccall('main', 'number', [], [], { async: true }) : never))
      .then(async () => {
        if (!current()) {
          return;
        }
        appendToTranscript(`${startAgainLine}\n`);
        const waited = waitForKey();
        setState('ended');
        labelTheLine();
        await waited;
        if (current()) {
          startRun(programModule);
        }
      });
  }

  // Kept by the service worker, so that the page also works offline: registered once the first
  // prompt shows, so that its downloads do not compete with the page's first load.
  // A new version is looked for on every visit. The browser asks for the worker's script with
  // its cached copy's date, and a server answers "not modified" when a new version's files
  // carry the old ones' dates (as an unzip leaves them): the script is first fetched again past
  // that cache, so that the browser's own check compares the server's bytes. Offline there is
  // nothing to look for.
  function registerServiceWorker() {
    serviceWorkerRegistered = true;
    if (!('serviceWorker' in navigator)) {
      return;
    }
    navigator.serviceWorker.register('service-worker.js')
      .then(async (registration) => {
        if (navigator.onLine) {
          // Read to its end: a response left half-read keeps the worker busy.
          await (await fetch('service-worker.js', { cache: 'reload' })).arrayBuffer();
          await registration.update();
        }
      })
      .catch(() => {});
  }

  async function start() {
    if (location.protocol === 'file:') {
      showProblem('La pagina è stata aperta dal disco (file://), da dove il browser non avvia il ' +
        `programma. ${fromAServer}`);
      return;
    }
    if (typeof WebAssembly !== 'object') {
      showProblem('Questo browser non esegue WebAssembly, di cui il programma ha bisogno. Aprire la ' +
        'pagina con un browser aggiornato (Chrome, Edge, Firefox o Safari).');
      return;
    }
    if (typeof createSommaFrazioni !== 'function') {
      showProblem('Un file della pagina, somma-frazioni.js, non si è caricato. Controllare che la ' +
        `cartella sia stata copiata intera, poi ricaricare la pagina. ${fromAServer}`);
      return;
    }
    let programModule;
    try {
      programModule = await compileProgram();
    } catch (error) {
      showProblem(`Il programma, somma-frazioni.wasm, non si è caricato (${error.message}). ` +
        `Controllare che la cartella sia stata copiata intera, poi ricaricare la pagina. ${fromAServer}`);
      return;
    }
    consoleView.hidden = false;
    controls.hidden = false;
    restartButton.addEventListener('click', () => startRun(programModule));
    startRun(programModule);
  }

  start();
})();
