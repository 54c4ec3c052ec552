// The page's first script, which every browser reads, even one too old for the rest of the page's
// code (so it is written for the oldest engines: no arrow, no let, no template). It says at once
// when this browser is too old for the page, and, once the file has been read, why the page did
// not start, where a script could not: the file cut short or changed, a script this browser
// cannot read, or any other failure, with its reason.
// It declares `sommaPage`, the one interface through which the page's scripts meet:
//   texts                 the page's own words (the program's are its own);
//   program               the program's module factory, which the program's script puts here
//                         (after the page's script, which shows the first screen meanwhile);
//   setState(state)       the page's state, for the person's view and for tests (data-state on the
//                         root element: starting, running, reading, waiting-for-key, ended, failed);
//   begin()               the note goes and the console shows: the program has started;
//   show(message)         instead of a blank page, why the page cannot run, shown and spoken;
//   failed()              whether it was shown;
//   speak(text), quiet()  what a screen reader speaks of the dialogue (see below);
//   output                what the program wrote in the current run, as bytes (for tests);
//   firstPromptShown(), afterFirstPrompt(callback)
//                         the first prompt is on the screen (marked 'somma-first-prompt' for
//                         whoever measures the page); what waits for it (the hosted page's
//                         service worker) runs then, or at once if it has shown already.
(function () {
  'use strict';
  var root = document.documentElement;
  var texts = {
    tooOld: 'Questo browser è troppo vecchio per questa pagina. Aggiornarlo, oppure aprire la pagina ' +
      'con un browser più recente (Chrome, Edge, Firefox o Safari degli ultimi anni).',
    cutShort: 'Il file della pagina è arrivato incompleto: manca la sua parte finale. Scaricarlo o ' +
      'copiarlo di nuovo, intero, poi aprirlo ancora.',
    changed: 'Il file della pagina è danneggiato, o è stato modificato: il browser non esegue i suoi ' +
      'script, che non sono più quelli originali. Scaricarlo o copiarlo di nuovo, poi aprirlo ancora.',
    cannotStart: function (detail) {
      return 'Il programma non si avvia (' + detail + '). Ricaricare la pagina.';
    },
    startAgain: 'Programma terminato. Premere un tasto per ricominciare.',
    charactersLeftOut: 'caratteri non mostrati',
    linesLeftOut: 'righe non mostrate'
  };

  function byId(id) {
    return document.getElementById(id);
  }
  function setState(state) {
    root.setAttribute('data-state', state);
  }
  // Which of the note, the console and its controls, and the problem show: one at a time.
  function showOnly(shown) {
    var ids = ['loading', 'console', 'controls', 'problem'];
    for (var i = 0; i < ids.length; i++) {
      if (shown.indexOf(ids[i]) === -1) {
        byId(ids[i]).setAttribute('hidden', '');
      } else {
        byId(ids[i]).removeAttribute('hidden');
      }
    }
  }
  function begin() {
    showOnly(['console', 'controls']);
  }
  // A later message replaces an earlier one, on the screen and in speech.
  function show(message) {
    byId('problem').textContent = message;
    quiet();
    speak(message);
    showOnly(['problem']);
    setState('failed');
  }
  function failed() {
    return root.getAttribute('data-state') === 'failed';
  }
  // Started: the page's script has shown the console, and the program's script, which comes
  // after it, has put the program here.
  function started() {
    return root.getAttribute('data-state') !== 'starting' && typeof window.sommaPage.program === 'function';
  }

  // What a screen reader speaks of the page (#spoken, a live region): each piece once, when it is
  // given. A piece goes in as one new block in place of the last, which an engine reports as new
  // text alone, its lines in one text (an engine reported a block's line elements in another
  // order than theirs). A piece the same as the last ends with a no-break space, which a screen
  // reader does not speak: Orca takes the same text twice in a row for one message, and speaks
  // it once. Nothing goes in until a moment after the page's load: Orca, in Chromium and in
  // Firefox alike, spoke no piece put in before the load (the first prompt, a start failure's
  // message), and in Firefox none put in as the load happens.
  var SPEECH_AFTER_LOAD_MS = 500;
  var speechFrom = null; // the earliest time for a piece, once the page has loaded
  var unspoken = '';
  var lastSpoken = '';
  var speechTimer = 0;
  function putUnspoken() {
    var block = document.createElement('div');
    var text = unspoken.trim();
    lastSpoken = block.textContent = text === lastSpoken ? text + '\u00a0' : text;
    unspoken = '';
    speechTimer = 0;
    byId('spoken').textContent = '';
    byId('spoken').appendChild(block);
  }
  function scheduleSpeech() {
    if (speechFrom !== null && speechTimer === 0 && /\S/.test(unspoken)) {
      speechTimer = setTimeout(putUnspoken, speechFrom - Date.now());
    }
  }
  function speak(text) {
    unspoken += text + '\n';
    scheduleSpeech();
  }
  // What is not spoken yet goes unspoken, and the last piece goes (a fresh dialogue).
  function quiet() {
    clearTimeout(speechTimer);
    speechTimer = 0;
    unspoken = '';
    byId('spoken').textContent = '';
  }
  window.addEventListener('load', function () {
    speechFrom = Date.now() + SPEECH_AFTER_LOAD_MS;
    scheduleSpeech();
  });

  var promptShown = false;
  var afterPrompt = [];
  function firstPromptShown() {
    promptShown = true;
    performance.mark('somma-first-prompt');
    for (var i = 0; i < afterPrompt.length; i++) {
      afterPrompt[i]();
    }
    afterPrompt = [];
  }
  function afterFirstPrompt(callback) {
    if (promptShown) {
      callback();
    } else {
      afterPrompt.push(callback);
    }
  }

  // The icon comes after the note in the file, as it is large; the head is where browsers look.
  document.head.appendChild(byId('icon'));

  window.sommaPage = {
    texts: texts, program: null, setState: setState, begin: begin, show: show, failed: failed, speak: speak,
    quiet: quiet, firstPromptShown: firstPromptShown, afterFirstPrompt: afterFirstPrompt
  };

  // The first error of the page's scripts, for the verdict once the file has been read.
  // (A script this browser cannot read is a SyntaxError, by its name where the message lacks it.)
  var firstError = null;
  var firstErrorIsSyntax = false;
  window.addEventListener('error', function (event) {
    if (firstError === null) {
      firstError = String(event.message || event.error);
      firstErrorIsSyntax = /SyntaxError/.test(firstError) || (event.error instanceof SyntaxError);
    }
  });
  // A script the file's own policy refuses, as its digest no longer matches its text: the file
  // was damaged or changed (an editor, a faulty copy). Said even after another verdict, which it
  // explains; a page that started is left alone.
  document.addEventListener('securitypolicyviolation', function (event) {
    if (event.target && event.target.nodeName === 'SCRIPT' && (!started() || failed())) {
      show(texts.changed);
    }
  });
  document.addEventListener('DOMContentLoaded', function () {
    if (started() || failed()) {
      return;
    }
    if (!byId('end-of-file')) {
      show(texts.cutShort);
    } else if (firstErrorIsSyntax) {
      show(texts.tooOld);
    } else {
      show(texts.cannotStart(firstError || 'nessun errore indicato dal browser'));
    }
  });

  // What the page's code needs of a browser, as the oldest browsers it is written for have it.
  // (Named as strings: this script itself uses none of them.)
  var supported = 'Promise' in window && 'Map' in window && 'TextDecoder' in window && 'TextEncoder' in window &&
    'requestAnimationFrame' in window && 'performance' in window && 'mark' in performance &&
    'append' in Element.prototype && 'assign' in Object;
  if (!supported) {
    show(texts.tooOld);
  }
}());
