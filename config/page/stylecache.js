// Keeps the web view's style cache from growing with every restyle of the page.
//
// The engine's style resolver caches computed styles and finds an element's entry by, among
// others, the custom properties the element inherits. An element whose custom properties come
// from its style attribute (the component kit writes its variables there) gets a new set of them
// each time it is restyled, so every restyle of it adds entries for its whole subtree that are
// never found again and never swept: the page grew by megabytes a minute while its screens
// changed, and gave it back only when the page reloaded. Replacing a style sheet makes the
// engine build its resolver afresh, cache and all. This script keeps one sheet of its own,
// matching nothing, and replaces its text once a minute while the page is shown and the user
// has paused for a moment (the fresh resolver restyles the page once, about 15 ms): the cache
// never holds more than a minute of restyles.
(function () {
  'use strict';
  if (window.top !== window) return;
  var PERIOD_MS = 60000;
  var QUIET_MS = 1500;
  var lastInput = -Infinity;
  var flip = 0;
  var sheet = null;

  ['pointerdown', 'pointermove', 'keydown', 'wheel', 'touchstart'].forEach(function (type) {
    window.addEventListener(type, function () { lastInput = performance.now(); }, { capture: true, passive: true });
  });

  // The sheet's first text only adds a sheet, which the engine takes in without a new resolver;
  // each later text replaces it.
  function rewrite() {
    if (!sheet || !sheet.isConnected) {
      if (!document.head) return;
      sheet = document.createElement('style');
      sheet.setAttribute('data-style-cache-reset', '');
      document.head.appendChild(sheet);
    }
    flip ^= 1;
    sheet.textContent = '[data-style-cache-reset="' + flip + '"]{}';
  }

  function tick() {
    var wait = PERIOD_MS;
    if (!document.hidden) {
      var since = performance.now() - lastInput;
      if (since < QUIET_MS) wait = QUIET_MS - since;
      else rewrite();
    }
    setTimeout(tick, wait);
  }

  function start() {
    rewrite();
    setTimeout(tick, PERIOD_MS);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
})();
