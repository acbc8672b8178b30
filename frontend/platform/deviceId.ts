// Model key of the one supported mouse. It stands at the bottom of the imports because the
// product picture of the host helpers needs it; the device model re-exports it.

/** Model key of the one supported mouse; never read from the device. */
export const DEVICE_ID = '20251124094022';
