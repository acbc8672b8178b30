// Shared set-up of the unit suite. Where a DOM exists (jsdom component tests), load the DOM
// matchers and give the window the two layout interfaces jsdom lacks and the component kit
// needs: a media query that never matches, and a resize observer that never fires.
export {};
if (typeof document !== 'undefined') {
  await import('@testing-library/jest-dom/vitest');
  window.matchMedia ??= ((query: string) => ({
    matches: false, media: query, onchange: null,
    addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {}, dispatchEvent: () => false,
  })) as unknown as typeof window.matchMedia;
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
