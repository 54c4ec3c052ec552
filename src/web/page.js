// The page: the program's own dialogue, compiled to plain JavaScript (which every engine runs, with
// WebAssembly or without, whatever a site's policy says of it), in the page's own elements. What
// the program writes goes to a transcript; what the person types goes in a native input line
// right after the prompt, so that phone keyboards, voice typing, paste, arrows, undo and screen
// readers all work as the browser makes them work. Enter sends the line, which stays in the
// transcript as a terminal's echo leaves it; Ctrl-D on an empty line ends input.
// The final wait takes one key (or a tap on a touch screen); then a line tells how to start
// again, and one more key starts a fresh dialogue. "Ricomincia" starts one at any moment.
// The page's side of the program's console is the `consoleHost` of console-bridge.js.
// Written for the oldest browsers the page supports (ES2017; browser-check.js tells the older
// ones so): a newer API only behind a test of it.
'use strict';

(() => {
  // The burst that holds a key: events less than 20 ms apart, for at most a second. A held
  // key's repeat comes later than that, and is a key of its own.
  const QUIET_INTERVAL_MS = 20;
  const BURST_LIMIT_MS = 1000;
  // After the final wait, the next dialogue waits this long before a key or a tap may start it:
  // the second tap of a double tap, or a key pressed twice, must leave the result in view. Half
  // a second is the longest of the usual double-click and double-tap intervals (Windows'
  // default double-click time), and shorter than anyone takes to read the line that follows.
  const RESULT_KEPT_MS = 500;
  // A held key repeats first after its delay (up to a second on the slowest usual settings), then
  // faster; a keydown of a key still held that comes within that time is a repeat, flagged or not.
  const REPEAT_WITHIN_MS = 1000;
  // The page's own words (the program's are its own, and the messages of a page that cannot
  // start are browser-check.js's).
  const texts = {
    startAgain: 'Programma terminato. Premere un tasto per ricominciare.',
    charactersLeftOut: 'caratteri non mostrati',
    linesLeftOut: 'righe non mostrate',
  };

  const root = document.documentElement;
  const consoleView = document.getElementById('console');
  const controls = document.getElementById('controls');
  const transcript = document.getElementById('transcript');
  const lineForm = document.getElementById('line-form');
  const line = document.getElementById('line');
  const restartButton = document.getElementById('restart');
  const startingNote = document.getElementById('loading');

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
  // consoles cannot be read by those who need to know). The messages are browser-check.js's.
  const messages = window.sommaPage;
  function showProblem(message) {
    messages.show(message);
  }

  // ---- The transcript ----

  const decoder = new TextDecoder();

  // The input line kept in sight once per frame, however many pieces were written in it: a
  // scroll per piece made a long paste cost time growing with its square.
  let scrollPending = false;
  function keepTheLineInSight() {
    if (scrollPending) {
      return;
    }
    scrollPending = true;
    requestAnimationFrame(() => {
      scrollPending = false;
      line.scrollIntoView({ block: 'nearest' });
    });
  }

  function appendToTranscript(text) {
    if (text === '') {
      return;
    }
    transcript.append(text);
    keepTheLineInSight();
  }
  // What the program (or the page, after it) writes: shown, and spoken at the next wait.
  function written(text) {
    appendToTranscript(text);
    unspoken += text;
  }

  // ---- What a screen reader speaks ----

  // The transcript is not a live region: an engine reports text added to it as its whole text
  // replaced (Chromium does), and a screen reader then reads the dialogue again from its first
  // line. What the program writes is spoken instead from a region of its own, #spoken, at each
  // wait: all it wrote since the last wait, once (the person's own line is not in it, as the
  // keyboard has spoken it already). browser-check.js puts it there (sommaPage.speak), by the
  // rules that make each piece spoken once. What the program wrote and is not spoken yet:
  let unspoken = '';

  // What the transcript shows of what was sent: all of it, but for a line longer than a few
  // screens, whose start and end show with the number of characters left out, and a paste of
  // many lines, whose first and last lines show with the number of lines left out. The program
  // reads every byte all the same.
  const SHOWN_CHARACTERS = 2000;
  const SHOWN_LINES = 200;
  function shownLine(text) {
    if (text.length <= SHOWN_CHARACTERS) {
      return text;
    }
    const half = SHOWN_CHARACTERS / 2;
    return `${text.slice(0, half)} … [${text.length - SHOWN_CHARACTERS} ${texts.charactersLeftOut}] … ${text.slice(-half)}`;
  }
  function shownLines(lines) {
    if (lines.length <= SHOWN_LINES) {
      return lines.map(shownLine);
    }
    const half = SHOWN_LINES / 2;
    return [...lines.slice(0, half).map(shownLine), `… [${lines.length - SHOWN_LINES} ${texts.linesLeftOut}] …`,
      ...lines.slice(-half).map(shownLine)];
  }

  function clearTranscript() {
    transcript.textContent = '';
    unspoken = '';
    messages.quiet();
  }

  // At every wait the focus is on the input line, whose name stays the same ("Riga da inviare
  // al programma"): a name that followed the prompt made a screen reader speak each prompt twice,
  // as the input's new name and as the program's line.
  function awaitInputAtTheLine() {
    line.focus({ preventScroll: true });
    keepTheLineInSight();
    messages.speak(unspoken);
    unspoken = '';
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
    sendLines([text], withLineEnd);
  }

  // Several lines at once (a paste), echoed in one piece.
  function sendLines(lines, withLineEnd) {
    const end = withLineEnd ? '\n' : '';
    appendToTranscript(shownLines(lines).join('\n') + end);
    for (const text of lines) {
      send(encoder.encode(text + end));
    }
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

  // The keys held down now, by their code, with the time of each one's last keydown. A key held
  // when a wait begins, such as the Enter that sent the second fraction, is not a key of that
  // wait while it stays down: its repeats are not. Released, it is a key again; and a keydown
  // that comes long after the last one, without the repeat flag, is a new press whose keyup
  // never came (macOS drops a letter's keyup while Cmd is held).
  const keysDown = new Map();
  document.addEventListener('keyup', (event) => keysDown.delete(event.code));
  window.addEventListener('blur', () => keysDown.clear());
  function isRepeat(event) {
    if (event.repeat) {
      return true;
    }
    const last = keysDown.get(event.code);
    return last !== undefined && performance.now() - last < REPEAT_WITHIN_MS;
  }

  // Waits for one key; keys and taps in the first quietMs are nobody's.
  function waitForKey(quietMs = 0) {
    sent = [];
    line.value = '';
    return new Promise((resolve) => {
      keyWait = { resolve, first: 0, quietTimer: 0, limitTimer: 0, from: performance.now() + quietMs };
    });
  }

  function keyEvent() {
    const wait = keyWait;
    line.value = '';
    if (wait === null || performance.now() < wait.from) {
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

  // Keys that keep the browser's or the page's meaning at a wait, and do what they do anywhere:
  // shortcuts (copy, zoom, reload), the function keys (F5 reloads, F11 fills the screen),
  // Escape, the media, volume and browser keys, the modifiers alone, and Tab.
  const BROWSERS_KEY = /^(F\d+|Esc|Escape|Tab|Media\w*|AudioVolume\w*|Volume\w*|Browser\w*|Launch\w*|Brightness\w*|Power\w*|WakeUp|Sleep|Eject|PrintScreen|ContextMenu|Help|Shift|Control|Alt|AltGraph|Meta|OS|Super|Hyper|CapsLock|NumLock|ScrollLock|Fn|FnLock)$/;
  function isPageKey(event) {
    return event.ctrlKey || event.metaKey || event.altKey || BROWSERS_KEY.test(event.key);
  }
  // A phone keyboard or an input method sends a key whose text arrives later, as an input event.
  function isComposing(event) {
    return event.isComposing || event.keyCode === 229 || event.key === 'Process' || event.key === 'Unidentified';
  }

  // Enter and Space on "Ricomincia" are the button's, at a wait too.
  function isTheButtonsKey(event) {
    return event.target === restartButton && (event.key === 'Enter' || event.key === ' ');
  }
  // A key of a wait is one deliberate press: not a held key's repeat, nor a key held since
  // before the wait began. (Tab moves the focus as on any page, and a key typed wherever the
  // focus is then ends the wait all the same.)
  document.addEventListener('keydown', (event) => {
    // A key without a code (a phone keyboard's, a synthetic one) cannot be told held.
    const repeated = isRepeat(event);
    if (event.code) {
      keysDown.set(event.code, performance.now());
    }
    if (keyWait !== null) {
      if (isPageKey(event) || isTheButtonsKey(event) || isComposing(event)) {
        return;
      }
      // Neither a repeat nor a held key may reach the line or submit it.
      event.preventDefault();
      if (!repeated) {
        keyEvent();
      }
      return;
    }
    if (event.target !== line) {
      return;
    }
    // Enter sends the line itself: a frame sandboxed without allow-forms blocks the form's
    // submission, and its submit event with it. (An input method's Enter is its own.)
    if (event.key === 'Enter' && !isComposing(event)) {
      event.preventDefault();
      sendText(line.value, true);
      line.value = '';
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

  // Text with no key of its own (voice, a phone's keyboard) is a key of a wait; an input
  // method's composition is one key, when it ends.
  line.addEventListener('input', (event) => {
    if (keyWait !== null && !event.isComposing) {
      keyEvent();
    }
  });
  line.addEventListener('compositionend', () => {
    if (keyWait !== null) {
      keyEvent();
    }
  });

  // A send that comes with no Enter of its own (a voice command's, an input method's): the
  // form's own submission, where the frame allows forms.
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
    const pasted = (event.clipboardData && event.clipboardData.getData('text/plain')) || '';
    if (!/[\r\n]/.test(pasted)) {
      return;
    }
    event.preventDefault();
    const start = typeof line.selectionStart === 'number' ? line.selectionStart : line.value.length;
    const end = typeof line.selectionEnd === 'number' ? line.selectionEnd : line.value.length;
    const text = line.value.slice(0, start) + pasted.replace(/\r\n?/g, '\n') + line.value.slice(end);
    const lines = text.split('\n');
    const rest = lines.pop();
    sendLines(lines, true);
    line.value = rest;
    line.setSelectionRange(rest.length, rest.length);
  });

  // A tap anywhere on a touch screen is a key at a wait; a click of a mouse is not, so that
  // text can be selected and copied. Either, anywhere but on the page's controls, brings the
  // input line (and a phone's keyboard) unless text was selected, so that what is typed next
  // reaches the program. Where pointer events are missing (iOS before 13), the tap is a touch
  // event.
  const onAControl = (event) => event.target === restartButton || event.target === line;
  if (window.PointerEvent) {
    document.addEventListener('pointerdown', (event) => {
      if ((event.pointerType === 'touch' || event.pointerType === 'pen') && keyWait !== null && event.target !== restartButton) {
        keyEvent();
      }
    });
  } else {
    document.addEventListener('touchstart', (event) => {
      if (keyWait !== null && event.target !== restartButton) {
        keyEvent();
      }
    }, { passive: true });
  }
  document.addEventListener('click', (event) => {
    const selection = document.getSelection();
    if (!onAControl(event) && !consoleView.hidden && (!selection || selection.isCollapsed)) {
      line.focus({ preventScroll: true });
    }
  });

  // A phone's keyboard takes half the screen: the input line stays in sight above it.
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', () => {
      if (document.activeElement === line) {
        keepTheLineInSight();
      }
    });
  }

  // ---- The program ----

  let currentRun = null;
  let promptShown = false;

  // One run of the program. A run that "Ricomincia" has left is cut off from the page: its
  // writes go nowhere and its reads never return, and the garbage collector frees it.
  function startRun(program) {
    const run = {};
    currentRun = run;
    const current = () => currentRun === run;
    const never = new Promise(() => {});
    session.output = '';
    clearTranscript();
    sent = [];
    line.value = '';
    reader = null;
    keyWait = null;
    setState('running');

    const consoleHost = {
      writeBytes(fd, bytes) {
        if (!current()) {
          return;
        }
        if (fd === 1) {
          session.output += String.fromCharCode(...bytes);
        }
        written(decoder.decode(bytes, { stream: true }));
      },
      readLine(capacity) {
        if (!current()) {
          return never;
        }
        const taken = takeSent(capacity);
        if (taken !== null) {
          return taken;
        }
        const waited = new Promise((resolve) => {
          reader = resolve;
        }).then(() => {
          setState('running');
          return takeSent(capacity);
        });
        setState('reading');
        awaitInputAtTheLine();
        // The first prompt: the hosted page's service worker is registered now (keep-offline.js).
        if (!promptShown) {
          promptShown = true;
          performance.mark('somma-first-prompt');
          document.dispatchEvent(new Event('somma-first-prompt'));
        }
        return waited;
      },
      awaitFinalKey() {
        if (!current()) {
          return never;
        }
        const waited = waitForKey();
        setState('waiting-for-key');
        awaitInputAtTheLine();
        return waited.then(() => {
          setState('running');
          return current() ? undefined : never;
        });
      },
    };

    program({ consoleHost })
      .then((instance) => (current() ? instance.ccall('main', 'number', [], [], { async: true }) : never))
      .then(async () => {
        if (!current()) {
          return;
        }
        written(`${texts.startAgain}\n`);
        const waited = waitForKey(RESULT_KEPT_MS);
        setState('ended');
        awaitInputAtTheLine();
        await waited;
        if (current()) {
          startRun(program);
        }
      });
  }

  // The program starts once the page is set up: the file has brought everything with it.
  function start() {
    if (!messages || messages.failed()) {
      return;
    }
    const program = window.createSommaFrazioni;
    if (typeof program !== 'function') {
      showProblem(messages.texts.cannotStart('createSommaFrazioni'));
      return;
    }
    startingNote.hidden = true;
    consoleView.hidden = false;
    controls.hidden = false;
    line.focus({ preventScroll: true });
    restartButton.addEventListener('click', () => startRun(program));
    startRun(program);
  }

  start();
})();
