// The virtual R5 mouse for tests: the in-process door (`createVirtualHid`), the model, the
// decoders for assertions and the fault knobs. See README.md.
import './endpoints-all';
export { createVirtualHid, FakeHid, matchesFilter, VirtualHid } from './hid';
export type { ChooserAnswer, HidFilter, VirtualHidConnectionEvent, VirtualHidOptions, VirtualHidSnapshot } from './hid';
export { DEFAULT_REPLY_DELAY_MS, LOG_LIMIT, VirtualMouse } from './mouse';
export type { LogEntry, MouseOptions, MouseSnapshot, Problem } from './mouse';
export { VirtualHidDevice } from './device';
export type { VirtualInputReportEvent } from './device';
export { collection, PRESETS, R5_COLLECTIONS } from './presets';
export type { CollectionInfo, Preset, PresetName } from './presets';
export { createState, FACTORY_CONFIG, FACTORY_KEYS, IDENTITY } from './state';
export type { ConfigBlock, KeySlot, MouseState, MouseStateInit } from './state';
export { decodeConfig, decodeKeys, decodeMacroImage } from './decoders';
export type { DecodedConfig, DecodedMacroImage, DecodedMacroRecord } from './decoders';
export {
  batteryReport, dongleVersionReport, matchReport, onlineReport, REQUEST_HEADERS, statusReport, versionReport,
} from './firmware';
export type { Bytes, FirmwareResult, ReportHandler } from './firmware';
export { BANK_SIZE, PIECE_SIZE, pieceChecksum } from './macro-staging';
export type { Fault, FaultKind } from './faults';
export { createEndpoint, registerEndpoint } from './endpoints';
export type { Endpoint, EndpointFactory, EndpointSpec } from './endpoints';
