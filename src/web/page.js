// The page: the program's own dialogue, compiled to plain JavaScript (which every engine runs, with
// WebAssembly or without, whatever a site's policy says of it), in the page's own elements. What
// the program writes goes to a transcript; what the person types goes in a native input line
// right after the prompt, so that phone keyboards, voice typing, paste, arrows, undo and screen
// readers all work as the browser makes them work. Enter sends the line, which stays in the
// transcript as a terminal's echo leaves it; Ctrl-D on an empty line ends input.
// The final wait takes one key (or a tap on a touch screen); then a line tells how to start
// again, and one more key starts a fresh dialogue. "Ricomincia" starts one at any moment.
//
// Its parts, each the one owner of its state:
// - the transcript: what is shown and what is still to be spoken;
// - the keys held down, as the keyboard has them;
// - a run of the program, which owns its input queue, its waiting read and its wait for a key,
//   and whose console (the program's `consoleHost`, console-bridge.js) is cut off when the run
//   is left;
// - one dispatcher, which takes every input event and gives it to the rule of the page's state.
// It meets the page's other scripts through `sommaPage` alone (browser-check.js declares it).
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
  // What the transcript shows of a line sent, and of a paste of many: see shownLines.
  const SHOWN_CHARACTERS = 2000;
  const SHOWN_LINES = 200;

  const page = window.sommaPage;
  if (!page || page.failed()) {
    return;
  }
  const texts = page.texts;
  const consoleView = document.getElementById('console');
  const transcript = document.getElementById('transcript');
  const lineForm = document.getElementById('line-form');
  const line = document.getElementById('line');
  const restartButton = document.getElementById('restart');

  // ---- The transcript, and what a screen reader is still to speak of it ----

  // The transcript is not a live region: an engine reports text added to it as its whole text
  // replaced (Chromium does), and a screen reader then reads the dialogue again from its first
  // line. What the program writes is spoken instead at each wait: all it wrote since the last
  // wait, once (the person's own line is not in it, as the keyboard has spoken it already),
  // through sommaPage.speak, whose rules make each piece spoken once.
  const view = {
    unspoken: '',
    // What the transcript showed of the program's writing before the program wrote it (the
    // file's first screen), and the program is still to write: not shown twice.
    ahead: '',
    scrollPending: false,
    // What the program (or the page, after it) writes: shown, and spoken at the next wait.
    written(text) {
      if (view.ahead.startsWith(text)) {
        view.ahead = view.ahead.slice(text.length);
        return;
      }
      view.ahead = '';
      view.shown(text);
      view.unspoken += text;
    },
    // What the person sent: shown alone.
    shown(text) {
      if (text !== '') {
        transcript.append(text);
        view.keepTheLineInSight();
      }
    },
    // The transcript for a fresh run, showing what the program will write first (shownAhead),
    // which is to be spoken at the first wait.
    clear(shownAhead) {
      transcript.textContent = shownAhead;
      view.ahead = shownAhead;
      view.unspoken = shownAhead;
      page.quiet();
    },
    // At every wait the focus is on the input line, whose name stays the same ("Riga da inviare
    // al programma"): a name that followed the prompt made a screen reader speak each prompt
    // twice, as the input's new name and as the program's line.
    awaitInput() {
      line.focus({ preventScroll: true });
      view.keepTheLineInSight();
      page.speak(view.unspoken);
      view.unspoken = '';
    },
    // The input line kept in sight once per frame, however many pieces were written in it: a
    // scroll per piece made a long paste cost time growing with its square.
    keepTheLineInSight() {
      if (view.scrollPending) {
        return;
      }
      view.scrollPending = true;
      requestAnimationFrame(() => {
        view.scrollPending = false;
        line.scrollIntoView({ block: 'nearest' });
      });
    },
  };

  // What the transcript shows of what was sent: all of it, but for a line longer than a few
  // screens, whose start and end show with the number of characters left out, and a paste of
  // many lines, whose first and last lines show with the number of lines left out. The program
  // reads every byte all the same.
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

  // The input line's text, taken: what it held, and the line empty.
  function takeLine() {
    const text = line.value;
    line.value = '';
    return text;
  }
  // The input line holding text, the caret at its end.
  function putLine(text) {
    line.value = text;
    line.setSelectionRange(text.length, text.length);
  }

  // ---- The keys held down ----

  // By their code, with the time of each one's last keydown. A key held when a wait begins, such
  // as the Enter that sent the second fraction, is not a key of that wait while it stays down:
  // its repeats are not. Released, it is a key again; and a keydown that comes long after the
  // last one, without the repeat flag, is a new press whose keyup never came (macOS drops a
  // letter's keyup while Cmd is held). A window that loses the focus hears no keyup: every key
  // is up again when it comes back.
  const heldKeys = {
    down: new Map(),
    // Whether this keydown is a new press (not a repeat of a key held), recording it.
    pressed(event) {
      const last = heldKeys.down.get(event.code);
      const repeat = event.repeat || (last !== undefined && performance.now() - last < REPEAT_WITHIN_MS);
      // A key without a code (a phone keyboard's, a synthetic one) cannot be told held.
      if (event.code) {
        heldKeys.down.set(event.code, performance.now());
      }
      return !repeat;
    },
    released(event) {
      heldKeys.down.delete(event.code);
    },
    allReleased() {
      heldKeys.down.clear();
    },
  };

  // ---- What keys mean ----

  // Keys that keep the browser's or the page's meaning at a wait, and do what they do anywhere:
  // shortcuts (copy, zoom, reload), the function keys (F5 reloads, F11 fills the screen),
  // Escape, the media, volume and browser keys, the modifiers alone, and Tab.
  const BROWSERS_KEY = /^(F\d+|Esc|Escape|Tab|Media\w*|AudioVolume\w*|Volume\w*|Browser\w*|Launch\w*|Brightness\w*|Power\w*|WakeUp|Sleep|Eject|PrintScreen|ContextMenu|Help|Shift|Control|Alt|AltGraph|Meta|OS|Super|Hyper|CapsLock|NumLock|ScrollLock|Fn|FnLock)$/;
  function isBrowsersKey(event) {
    return event.ctrlKey || event.metaKey || event.altKey || BROWSERS_KEY.test(event.key);
  }
  // A phone keyboard or an input method sends a key whose text arrives later, as an input event;
  // the Enter that commits a composition is the input method's.
  function isComposing(event) {
    return event.isComposing || event.keyCode === 229 || event.key === 'Process' || event.key === 'Unidentified';
  }
  // Enter and Space on "Ricomincia" are the button's, at a wait too.
  function isTheButtonsKey(event) {
    return event.target === restartButton && (event.key === 'Enter' || event.key === ' ');
  }
  // Ctrl-D, with Caps Lock or Shift too (a capital D): a terminal's end of input.
  function isEndOfInputKey(event) {
    return event.ctrlKey && !event.altKey && !event.metaKey && (event.key === 'd' || event.key === 'D');
  }
  // A tap of a finger or a pen as it starts, where pointer events tell it from a mouse's button;
  // where they are missing (iOS before 13), a touch. (The click that follows is a click.)
  function isATap(event) {
    return event.type === 'touchstart' || (event.type === 'pointerdown' && event.pointerType !== 'mouse');
  }

  // ---- A wait for one key ----

  // Ends once a key's burst is over: quiet for QUIET_INTERVAL_MS, or BURST_LIMIT_MS after its
  // first event. Keys and taps before `from` are nobody's (the result kept in view). A wait
  // cancelled never ends.
  function keyWait(from, resolve) {
    let first = 0;
    let quietTimer = 0;
    let limitTimer = 0;
    let over = false;
    const stop = () => {
      clearTimeout(quietTimer);
      clearTimeout(limitTimer);
      over = true;
    };
    const finish = () => {
      if (!over) {
        stop();
        resolve();
      }
    };
    return {
      key() {
        if (over || performance.now() < from) {
          return;
        }
        clearTimeout(quietTimer);
        quietTimer = setTimeout(finish, QUIET_INTERVAL_MS);
        if (first === 0) {
          first = performance.now();
          limitTimer = setTimeout(finish, BURST_LIMIT_MS);
        }
      },
      cancel: stop,
    };
  }

  // ---- What was sent, and the program has not read yet ----

  const encoder = new TextEncoder();

  // Lines as bytes (Uint8Array), or null for an end of input; and the read waiting for them.
  function inputQueue() {
    let sent = [];
    let reader = null;
    return {
      put(bytes) {
        sent.push(bytes);
        const resolve = reader;
        reader = null;
        if (resolve !== null) {
          resolve();
        }
      },
      // At most capacity bytes of what was sent, up to one line end; null when nothing is.
      take(capacity) {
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
      },
      // A promise kept once something is sent.
      nextSent() {
        return new Promise((resolve) => {
          reader = resolve;
        });
      },
      // What was typed ahead of a wait for a key is nobody's.
      drop() {
        sent = [];
      },
    };
  }

  // ---- A run of the program ----

  const never = new Promise(() => {});
  // The console of a run that was left: its writes go nowhere and its reads and waits never
  // return, so that it cannot act on the page, and the garbage collector frees it.
  const leftConsole = { writeBytes() {}, readLine: () => never, awaitFinalKey: () => never, ended() {} };

  let currentRun = null;
  let promptShown = false;

  // The program's module factory. Its script, the file's largest, comes after this one, so that
  // the first screen shows while it may still be arriving: it is there once the file has been
  // read, or it is not (null), and the first script, whose verdict comes first, says why.
  const programRead = new Promise((resolve) => {
    document.addEventListener('DOMContentLoaded', () => resolve(page.failed() ? null : page.program));
  });

  // One run: the program's dialogue from its first line to the key after its final wait. It
  // owns its input queue, the page's wait for a key (null when none), the bytes the program
  // wrote (for tests) and its state, which is the page's (data-state): running, reading,
  // waiting-for-key (the program's final wait), ended (the page's wait before a fresh
  // dialogue). Starting one leaves the one before. With the program's first screen shown
  // ahead (firstScreen), its prompt is the person's at once (the focus, the speech), and the
  // program starts once the screen is painted and its script has been read: its first prompt
  // then costs a person no more than the page's own first paint, and what the program writes
  // first, being that screen, is not shown twice. Lines sent meanwhile wait for it in the run's
  // input.
  function startRun(firstScreen) {
    if (currentRun !== null) {
      currentRun.leave();
    }
    const decoder = new TextDecoder();
    const input = inputQueue();
    const run = { output: '', wait: null };
    currentRun = run;

    // Sends lines as a terminal does, echoed where they were typed (a paste's in one piece): each
    // with a line end, or one without (Ctrl-D after text), as it stands.
    run.sendLines = (lines, withLineEnd) => {
      const end = withLineEnd ? '\n' : '';
      view.shown(shownLines(lines).join('\n') + end);
      for (const text of lines) {
        input.put(encoder.encode(text + end));
      }
    };
    run.endInput = () => input.put(null);
    // A prompt is on the screen: the input line is the person's.
    const awaitLine = () => {
      view.awaitInput();
      if (!promptShown) {
        promptShown = true;
        page.firstPromptShown();
      }
    };
    // Waits for one key, in the given state; what was typed ahead is dropped.
    const waitForKey = (state, quietMs) => {
      input.drop();
      takeLine();
      const waited = new Promise((resolve) => {
        run.wait = keyWait(performance.now() + quietMs, resolve);
      }).then(() => {
        run.wait = null;
        takeLine();
      });
      page.setState(state);
      view.awaitInput();
      return waited;
    };

    const host = {
      writeBytes(fd, bytes) {
        if (fd === 1) {
          run.output += String.fromCharCode(...bytes);
        }
        view.written(decoder.decode(bytes, { stream: true }));
      },
      readLine(capacity) {
        const taken = input.take(capacity);
        if (taken !== null) {
          return taken;
        }
        const waited = input.nextSent().then(() => {
          page.setState('running');
          return input.take(capacity);
        });
        page.setState('reading');
        awaitLine();
        return waited;
      },
      awaitFinalKey() {
        return waitForKey('waiting-for-key', 0).then(() => page.setState('running'));
      },
      // The program has returned from main: a line says how to start again, and the next key
      // (once the result has been in view for a moment) starts a fresh dialogue.
      ended() {
        view.written(`${texts.startAgain}\n`);
        waitForKey('ended', RESULT_KEPT_MS).then(() => startRun(''));
      },
    };
    // What the program's module is given: its console, which a run that is left gives up.
    const connection = { consoleHost: host };
    run.leave = () => {
      connection.consoleHost = leftConsole;
      if (run.wait !== null) {
        run.wait.cancel();
      }
    };

    view.clear(firstScreen);
    takeLine();
    page.setState('running');
    const runProgram = () => programRead.then((program) => {
      if (program !== null) {
        program(connection)
          .then((instance) => instance.runMain())
          .then(() => connection.consoleHost.ended());
      }
    });
    if (firstScreen === '') {
      runProgram();
    } else {
      awaitLine();
      requestAnimationFrame(() => setTimeout(runProgram, 0));
    }
  }

  // ---- The dispatcher: every input event, to the rule of the state the page is in ----

  // At a wait, every key, text without a key event, paste and tap is an event of the wait: the
  // first ends it once its burst is over, and none of them is input. Tab moves the focus as on
  // any page, and a key typed wherever the focus is then ends the wait all the same.
  const atAWait = {
    keydown(event, wait, isNewPress) {
      if (isBrowsersKey(event) || isTheButtonsKey(event) || isComposing(event)) {
        return;
      }
      // Neither a repeat nor a held key may reach the line or submit it.
      event.preventDefault();
      if (isNewPress) {
        wait.key();
      }
    },
    // Text with no key of its own (voice, a phone's keyboard) is a key; an input method's
    // composition is one key, when it ends.
    input(event, wait) {
      takeLine();
      if (!event.isComposing) {
        wait.key();
      }
    },
    compositionend(event, wait) {
      takeLine();
      wait.key();
    },
    submit(event, wait) {
      event.preventDefault();
      wait.key();
    },
    paste(event, wait) {
      event.preventDefault();
      wait.key();
    },
    // A tap anywhere on a touch screen is a key, but on "Ricomincia"; a mouse's click is not,
    // so that text can be selected and copied.
    tap(event, wait) {
      if (event.target !== restartButton) {
        wait.key();
      }
    },
  };

  // While the program reads, the input line is the person's.
  const atTheLine = {
    keydown(event, run) {
      if (event.target !== line) {
        return;
      }
      // Enter sends the line itself: a frame sandboxed without allow-forms blocks the form's
      // submission, and its submit event with it.
      if (event.key === 'Enter' && !isComposing(event)) {
        event.preventDefault();
        run.sendLines([takeLine()], true);
      } else if (isEndOfInputKey(event)) {
        // On an empty line, the end of input; after text, the text without a line end.
        event.preventDefault();
        if (line.value === '') {
          run.endInput();
        } else {
          run.sendLines([takeLine()], false);
        }
      }
    },
    // A send that comes with no Enter of its own (a voice command's, an input method's): the
    // form's own submission, where the frame allows forms.
    submit(event, run) {
      event.preventDefault();
      run.sendLines([takeLine()], true);
    },
    // A paste of several lines goes as a terminal sends it: each whole line (ended by LF, CR LF
    // or an old Mac's lone CR) to the program, echoed, and what follows the last line end left
    // in the input.
    paste(event, run) {
      const pasted = (event.clipboardData && event.clipboardData.getData('text/plain')) || '';
      if (!/[\r\n]/.test(pasted)) {
        return;
      }
      event.preventDefault();
      const start = typeof line.selectionStart === 'number' ? line.selectionStart : line.value.length;
      const end = typeof line.selectionEnd === 'number' ? line.selectionEnd : line.value.length;
      const lines = (line.value.slice(0, start) + pasted.replace(/\r\n?/g, '\n') + line.value.slice(end)).split('\n');
      const rest = lines.pop();
      run.sendLines(lines, true);
      putLine(rest);
    },
  };

  function dispatch(event) {
    const run = currentRun;
    const type = isATap(event) ? 'tap' : event.type;
    if (type === 'keydown') {
      const isNewPress = heldKeys.pressed(event);
      if (run.wait !== null) {
        atAWait.keydown(event, run.wait, isNewPress);
      } else {
        atTheLine.keydown(event, run);
      }
    } else if (type === 'keyup') {
      heldKeys.released(event);
    } else if (type === 'blur') {
      heldKeys.allReleased();
    } else if (type === 'click') {
      // Anywhere but on the page's controls, a click or a tap brings the input line (and a
      // phone's keyboard) unless text was selected, so that what is typed next reaches the
      // program.
      const selection = document.getSelection();
      if (event.target !== restartButton && event.target !== line && !consoleView.hidden &&
          (!selection || selection.isCollapsed)) {
        line.focus({ preventScroll: true });
      }
    } else if (run.wait !== null) {
      if (type in atAWait) {
        atAWait[type](event, run.wait);
      }
    } else if (type in atTheLine) {
      atTheLine[type](event, run);
    }
  }

  // ---- The start ----

  document.addEventListener('keydown', dispatch);
  document.addEventListener('keyup', dispatch);
  window.addEventListener('blur', dispatch);
  line.addEventListener('input', dispatch);
  line.addEventListener('compositionend', dispatch);
  line.addEventListener('paste', dispatch);
  lineForm.addEventListener('submit', dispatch);
  document.addEventListener('click', dispatch);
  if (window.PointerEvent) {
    document.addEventListener('pointerdown', dispatch);
  } else {
    document.addEventListener('touchstart', dispatch, { passive: true });
  }
  // A phone's keyboard takes half the screen: the input line stays in sight above it.
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', () => {
      if (document.activeElement === line) {
        view.keepTheLineInSight();
      }
    });
  }
  // What the program wrote in this run, as bytes, for tests (sommaPage.output).
  Object.defineProperty(page, 'output', { get: () => currentRun.output });
  // The file brings the program's first screen (up to its first read) in the transcript, as the
  // layout step took it from the program itself. The input line takes the focus at the first
  // prompt, within this task: a focus here too cost a forced style and layout more.
  const firstScreen = transcript.textContent;
  page.begin();
  restartButton.addEventListener('click', () => startRun(''));
  startRun(firstScreen);
})();
