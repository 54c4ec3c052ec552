// The page: the program's own dialogue, compiled to WebAssembly, at a terminal (xterm.js) whose
// line discipline (xterm-pty) does what a terminal's does: echo, Backspace, Enter sends the
// line, Ctrl-D ends input, Ctrl-C ends the program. When a run ends, one line tells how to start
// again, and a key starts a fresh dialogue.
import { Terminal } from './vendor/xterm.mjs';
import { FitAddon } from './vendor/addon-fit.mjs';
import { openpty, Termios } from './vendor/xterm-pty.mjs';
import createSommaFrazioni from './somma-frazioni.mjs';

// Kept by the service worker after the first visit, so that the page also works offline.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('service-worker.js');
}

const startAgainLine = 'Programma terminato. Premere un tasto per ricominciare.';
const ICANON = 2;
const ECHO = 8;
const VSUSP = 10;
const VMIN = 6;
// No job control in a page: Ctrl-Z is given no meaning (255 never occurs in UTF-8).
const DISABLED = 255;
// The burst that holds the final key: bytes less than 20 ms apart, for at most a second.
const QUIET_INTERVAL_MS = 20;
const BURST_LIMIT_MS = 1000;

// What the page shows of itself, for the person and for tests: the state of the run
// (data-state on the root element) and the bytes the program wrote in it.
const session = { state: 'starting', output: '' };
window.sommaFrazioni = {
  get state() { return session.state; },
  get output() { return session.output; },
};
function setState(state) {
  session.state = state;
  document.documentElement.dataset.state = state;
}

// Columns enough for the dialogue's longest lines on a phone's narrow screen too.
function fontSizeFor(width) {
  return Math.max(10, Math.min(16, Math.floor(width / 48 / 0.6)));
}

const terminal = new Terminal({
  screenReaderMode: true,
  cursorBlink: true,
  fontFamily: 'monospace',
  fontSize: fontSizeFor(window.innerWidth),
  theme: { background: '#1e1e1e' },
});
const fit = new FitAddon();
terminal.loadAddon(fit);
const { master, slave } = openpty();
terminal.loadAddon(master);
terminal.open(document.getElementById('terminal'));
fit.fit();
window.addEventListener('resize', () => {
  terminal.options.fontSize = fontSizeFor(window.innerWidth);
  fit.fit();
});
terminal.focus();

const lineMode = (() => {
  const t = slave.ioctl('TCGETS');
  const cc = [...t.cc];
  cc[VSUSP] = DISABLED;
  return new Termios(t.iflag, t.oflag, t.cflag, t.lflag, cc);
})();
const singleKeyMode = (() => {
  const cc = [...lineMode.cc];
  cc[VMIN] = 1;
  return new Termios(lineMode.iflag, lineMode.oflag, lineMode.cflag, lineMode.lflag & ~(ICANON | ECHO), cc);
})();
slave.ioctl('TCSETS', lineMode);

// Resolves on the next time the line discipline has something for the program: input, or an
// empty push (Ctrl-D), which a read takes as end of input.
function nextReadable() {
  return new Promise((resolve) => {
    const listener = slave.onReadable(() => {
      listener.dispose();
      resolve();
    });
  });
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// One run of the program: its standard streams on the terminal, its final wait for one key.
class ProgramRun {
  constructor() {
    this.ended = false;
    // What the terminal holds for the program beyond what its reads returned: a read in line
    // mode returns one line at a time, as a terminal's does, and the rest waits here.
    this.held = [];
    this.interrupted = new Promise((resolve) => { this.interrupt = resolve; });
    this.signals = slave.onSignal((signal) => {
      if (signal === 'SIGINT' || signal === 'SIGQUIT') {
        this.ended = true;
        this.interrupt(signal);
      }
    });
  }

  // Resolves when the line discipline has something for the program; never, once the run has
  // been ended by a signal, whose program is left suspended and must take no more input.
  async untilReadable() {
    await nextReadable();
    if (this.ended) {
      await new Promise(() => {});
    }
  }

  writeOutput(fd, bytes) {
    if (fd === 1) {
      session.output += String.fromCharCode(...bytes);
    }
    slave.write(Array.from(bytes));
  }

  // Resolves with what the program reads: at most one line, or nothing at end of input (Ctrl-D
  // on an empty line).
  async readInput(capacity) {
    if (this.held.length === 0) {
      setState('reading');
      if (!slave.readable) {
        await this.untilReadable();
      }
      setState('running');
      this.held = slave.read();
    }
    const lineEnd = this.held.indexOf(10);
    const length = Math.min(capacity, lineEnd === -1 ? this.held.length : lineEnd + 1);
    return Uint8Array.from(this.held.splice(0, length));
  }

  // Discards whatever was typed and not yet read.
  dropTypedAhead() {
    this.held = [];
    slave.read();
  }

  // The wait keeps the result on the screen until it has been read: a key typed before the
  // prompt was shown is dropped, and so is the rest of the burst that holds the key.
  async awaitKey() {
    slave.ioctl('TCSETS', singleKeyMode);
    this.dropTypedAhead();
    setState('waiting-for-key');
    // Held input is the terminal's as much as what the line discipline has: either is a key.
    while (this.held.length === 0 && !slave.readable) {
      await this.untilReadable();
    }
    this.held = [];
    const burstEnd = performance.now() + BURST_LIMIT_MS;
    do {
      slave.read();
      await delay(QUIET_INTERVAL_MS);
      if (this.ended) {
        await new Promise(() => {});
      }
    } while (slave.readable && performance.now() < burstEnd);
    slave.ioctl('TCSETS', lineMode);
    setState('running');
  }

  async run() {
    const program = await createSommaFrazioni({
      writeOutput: (fd, bytes) => this.writeOutput(fd, bytes),
      readInput: (capacity) => this.readInput(capacity),
      awaitKey: () => this.awaitKey(),
    });
    setState('running');
    const ending = await Promise.race([
      program.ccall('main', 'number', [], [], { async: true }).then((status) => ({ status })),
      this.interrupted.then((signal) => ({ signal })),
    ]);
    this.signals.dispose();
    return ending;
  }
}

for (;;) {
  session.output = '';
  const ending = await new ProgramRun().run();
  slave.ioctl('TCSETS', singleKeyMode);
  slave.read();
  slave.write(`${ending.signal ? '\n' : ''}${startAgainLine}\n`);
  setState('ended');
  while (!slave.readable) {
    await nextReadable();
  }
  slave.read();
  slave.ioctl('TCSETS', lineMode);
  terminal.reset();
}
