// Public surface of the platform helpers: which shell and system the page runs in, where its
// files are, and small page helpers. Imports nothing of the other front-end folders.
export * from './host';
