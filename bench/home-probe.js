// Page side of bench/home-bench.mjs, injected into the host (probe build), the bare WebKitGTK
// window and Chromium. It stores the background to show, times every animation-frame callback
// (the scenes' script and drawing), waits for the scene, lets it warm up, then records one
// window and posts: {bench: 'start'} when the window opens, {bench: 'result', ...} when it ends.
// Messages go to the WebKit probe handler when there is one, else to window.__benchPost.
(() => {
  const cfg = /*CONFIG*/ { background: 'starry', warmupMs: 2000, windowMs: 10000 } /*END*/;
  try {
    localStorage.setItem('ql-mouse-home-bg', cfg.background);
    localStorage.setItem('lang', 'en_US');
  } catch {
    /* storage refused: the default background shows */
  }
  const post = (message) => {
    const handler = window.webkit?.messageHandlers?.probe;
    if (handler) handler.postMessage(message);
    else if (typeof window.__benchPost === 'function') window.__benchPost(message);
  };

  // Per frame (one timestamp shared by every callback of that frame): the summed callback time.
  const frames = new Map();
  let recording = false;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    raf((time) => {
      const start = performance.now();
      try {
        callback(time);
      } finally {
        if (recording) frames.set(time, (frames.get(time) ?? 0) + performance.now() - start);
      }
    });

  const pick = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  const sceneShown = () => {
    const scene = document.querySelector(`[data-background="${cfg.background}"]`);
    return !!scene && !document.getElementById('root')?.textContent?.includes('Loading...');
  };
  const waitForScene = (deadline) =>
    new Promise((resolve) => {
      const check = () => (sceneShown() || performance.now() > deadline ? resolve(sceneShown()) : setTimeout(check, 20));
      check();
    });

  (async () => {
    const shown = await waitForScene(performance.now() + 60000);
    const readyAt = performance.now();
    post({ bench: 'ready', shown, readyMs: Math.round(readyAt) });
    await new Promise((r) => setTimeout(r, cfg.warmupMs));
    frames.clear();
    recording = true;
    const t0 = performance.now();
    post({ bench: 'start' });
    await new Promise((r) => setTimeout(r, cfg.windowMs));
    recording = false;
    const span = (performance.now() - t0) / 1000;
    const times = [...frames.keys()].sort((a, b) => a - b);
    const costs = [...frames.values()].sort((a, b) => a - b);
    const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    const canvas = document.querySelector(`[data-background="${cfg.background}"] canvas`);
    post({
      bench: 'result',
      shown,
      frames: times.length,
      fps: times.length / span,
      p50: pick(costs, 0.5),
      p95: pick(costs, 0.95),
      gapP95: pick(gaps, 0.95),
      canvas: canvas ? `${canvas.width}x${canvas.height}` : 'none',
      // The particle scene draws with WebGL: asking its canvas again returns that context, if any.
      webgl: cfg.background === 'particle' ? !!canvas?.getContext('webgl') : undefined,
      viewport: `${window.innerWidth}x${window.innerHeight}@${window.devicePixelRatio}`,
    });
  })();
})();
