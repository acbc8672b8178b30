// Shared set-up of the unit suite. DOM matchers are loaded only where a DOM exists.
export {};
if (typeof document !== 'undefined') {
  await import('@testing-library/jest-dom/vitest');
}
