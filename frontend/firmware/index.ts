// Firmware update: the update channel, the protocol, the checksum, the image loader, the
// manager that runs one update at a time, and its dialog.
export { DeviceComm, DEFAULT_FRAME_LENGTH, MAX_FRAME_LENGTH } from './DeviceComm';
export { UpdateService, UPDATE_INTERFACES, SECTOR_SIZE } from './UpdateService';
export { OtaCrc } from './OtaCrc';
export { FirmwareLoader, DEFAULT_FIRMWARE_ADDRESS, MAX_IMAGE_SIZE, imageRefusal } from './FirmwareLoader';
export { FirmwareUpdateManager, CLOSE_AFTER_SUCCESS_MS, PROGRESS_TEXT } from './FirmwareUpdateManager';
export { FirmwareUpdateDialog, showsSameProgress } from './FirmwareUpdateDialog';
export type { FirmwareUpdateDialogProps } from './FirmwareUpdateDialog';
export { formatFileSize } from './formatFileSize';
export { IDLE_PROGRESS } from './types';
export type { FirmwareProgress, FirmwareStatus, UpdateHid, UpdateHidDevice } from './types';
