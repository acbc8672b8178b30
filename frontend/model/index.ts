// Public surface of the device model.
export * from './types';
