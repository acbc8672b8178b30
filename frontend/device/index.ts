// Public surface of the device link.
export * from './types';
export { readU16LE, splitU16LE, lowByte, highByte, toUnsignedByte } from './bytes';
export {
  HidRegistry,
  deviceFilters,
  UsagePage,
  GenericDesktopUsage,
  DeviceKind,
  connectModeTable,
  connectModeFor,
  detectDeviceKind,
  hasDeviceKind,
  filterVendorMice,
  tagHidDevice,
  newDeviceAddress,
  setHidBackend,
  getHidBackend,
  VENDOR_USAGE_PAGE,
  VENDOR_USAGE,
} from './hid-registry';
export { HidHandle, createHidHandle, withReadTimeout, reportBuffers, readWaiters, READ_TIMEOUT_MS } from './hid-handle';
export { DeviceApi, hidHandles, commandQueues } from './device-api';
export { commandLogger, type CommandLogEntry } from './command-logger';
export { Command, REQUEST_HEADERS, bytesToChars, isReplyTo, encodeConfig, decodeConfig, encodeKeyTable, decodeKeyTable, clampRepeatCount } from './frames';
export {
  parseMouseMove,
  buildMacroRecords,
  encodeMacroImage,
  macroPieces,
  macroCommitCommand,
  pieceChecksum,
  MacroImageError,
  MacroWriteError,
  MACRO_SLOTS,
  BANK_BYTES,
  type ParseMouseMoveOptions,
} from './macro-image';
export { dispatchReport, createReportDispatcher, decodeVersionText } from './reports';
export { DeviceMonitor, type DeviceEventName, type DeviceEventHandler } from './device-monitor';
export { MouseDevice, ONE_SHOT_TIMEOUT_MS } from './mouse-device';
export { pickDevice, currentDevice } from './pick-device';
