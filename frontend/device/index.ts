// Public surface of the device link.
export * from './types';
