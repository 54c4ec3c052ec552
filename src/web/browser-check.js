// The page's first script, which every browser reads, even one too old for the rest of the page's
// code (so it is written for the oldest engines: no arrow, no let, no template). It says at once
// when this browser is too old for the page, and, once the file has been read, why the page did
// not start, where a script could not: the file cut short, a script this browser cannot read, or
// any other failure, with its reason. It also gives the page's script its messages (sommaPage).
(function () {
  'use strict';
  var root = document.documentElement;
  var texts = {
    tooOld: 'Questo browser è troppo vecchio per questa pagina. Aggiornarlo, oppure aprire la pagina ' +
      'con un browser più recente (Chrome, Edge, Firefox o Safari degli ultimi anni).',
    cutShort: 'Il file della pagina è arrivato incompleto: manca la sua parte finale. Scaricarlo o ' +
      'copiarlo di nuovo, intero, poi aprirlo ancora.',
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
  // Started, or already failed.
  function started() {
    return root.getAttribute('data-state') !== 'starting';
  }

  window.sommaPage = { show: show, failed: failed, texts: texts };

  // The first error of the page's scripts, for the verdict once the file has been read.
  var firstError = null;
  window.addEventListener('error', function (event) {
    if (firstError === null) {
      firstError = String(event.message || event.error);
    }
  });
  document.addEventListener('DOMContentLoaded', function () {
    if (started()) {
      return;
    }
    if (!byId('end-of-file')) {
      show(texts.cutShort);
    } else if (firstError !== null && /SyntaxError/.test(firstError)) {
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
