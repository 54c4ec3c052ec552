// The page's first script, which every browser reads, even one too old for the rest of the page's
// code (so it is written for the oldest engines: no arrow, no let, no template). It says at once
// when this browser is too old for the page, and names a file of the page that did not load,
// telling a site's policy that refused it from a file that is missing. It also gives the page's
// script the Italian messages of every way the program may fail to start (sommaPage).
(function () {
  'use strict';
  var root = document.documentElement;
  var fromAServer = "Aprirla dall'indirizzo di un server web, con tutti i file della sua cartella " +
    "(per esempio: nella cartella, «python3 -m http.server», poi l'indirizzo che il server indica).";
  var texts = {
    tooOld: 'Questo browser è troppo vecchio per questa pagina. Aggiornarlo, oppure aprire la pagina ' +
      'con un browser più recente (Chrome, Edge, Firefox o Safari degli ultimi anni).',
    fromTheDisk: 'La pagina è stata aperta dal disco (file://), da dove il browser non avvia il programma. ' +
      fromAServer,
    missingFile: function (name, detail) {
      return 'Un file della pagina, ' + name + ', non si è caricato' + (detail ? ' (' + detail + ')' : '') +
        '. Controllare che la cartella sia stata copiata intera, poi ricaricare la pagina. ' + fromAServer;
    },
    refusedByPolicy: function (name, detail) {
      return 'Le regole di sicurezza con cui il sito invia questa pagina (Content-Security-Policy) ' +
        'impediscono di avviare il programma: il browser ha rifiutato ' + name + '. Chi gestisce il ' +
        "sito deve permettere alla pagina i suoi stessi script (script-src 'self') e, se può, " +
        "WebAssembly ('wasm-unsafe-eval'). Dettaglio del browser: " + detail;
    },
    cannotStart: function (detail) {
      return 'Il programma non si avvia (' + detail + '). Ricaricare la pagina.';
    }
  };

  function byId(id) {
    return document.getElementById(id);
  }
  function show(message) {
    var problem = byId('problem');
    problem.textContent = message;
    problem.removeAttribute('hidden');
    byId('loading').setAttribute('hidden', '');
    byId('console').setAttribute('hidden', '');
    byId('controls').setAttribute('hidden', '');
    root.setAttribute('data-state', 'failed');
  }
  function failed() {
    return root.getAttribute('data-state') === 'failed';
  }

  // A file's name in its address, without the folder or the version's mark.
  function fileName(url) {
    return url.split('?')[0].split('/').pop();
  }

  // What a site's policy refused, to tell a refusal from a missing file.
  var refusals = [];
  document.addEventListener('securitypolicyviolation', function (event) {
    refusals.push({ name: fileName(String(event.blockedURI)), detail: event.violatedDirective + ' ' + event.blockedURI });
  });
  // Why the script at url did not load, told to report: refused by a policy, or missing. A
  // policy's refusal is reported just after the load's failure, so the verdict waits a moment.
  function whenScriptFailed(url, report) {
    setTimeout(function () {
      var name = fileName(url);
      for (var i = 0; i < refusals.length; i++) {
        if (refusals[i].name === name) {
          report(texts.refusedByPolicy(name, refusals[i].detail));
          return;
        }
      }
      report(texts.missingFile(name));
    }, 100);
  }

  window.sommaPage = { show: show, failed: failed, texts: texts, whenScriptFailed: whenScriptFailed };

  // The page's own scripts, as the HTML names them: one that did not load stops the page.
  document.addEventListener('error', function (event) {
    var target = event.target;
    if (target && target.tagName === 'SCRIPT' && target.hasAttribute('defer') && !failed()) {
      whenScriptFailed(target.src, show);
    }
  }, true);
  // A script this browser cannot read is written for newer ones.
  window.addEventListener('error', function (event) {
    if (!failed() && /SyntaxError/.test(String(event.message) + String(event.error))) {
      show(texts.tooOld);
    }
  });

  // What the page's code needs of a browser, as the oldest browsers it is written for have it.
  // (Named as strings: this script itself uses none of them.)
  var supported = 'Promise' in window && 'fetch' in window && 'TextDecoder' in window && 'URL' in window &&
    'entries' in Object && 'padStart' in String.prototype && 'append' in Element.prototype &&
    'includes' in Array.prototype;
  if (!supported) {
    show(texts.tooOld);
  } else if (location.protocol === 'file:') {
    show(texts.fromTheDisk);
  } else {
    byId('loading').removeAttribute('hidden');
  }
}());
