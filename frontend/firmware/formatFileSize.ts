// Size of an image for the log and the progress text: "0 Bytes", "1000 Bytes", "27.86 KB".
const UNITS = ['Bytes', 'KB', 'MB', 'GB', 'TB', 'PB'] as const;

export function formatFileSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 Bytes';
  // Every size has a unit: below one byte stays in bytes, above the last unit stays in it.
  const k = Math.min(UNITS.length - 1, Math.max(0, Math.floor(Math.log(bytes) / Math.log(1024))));
  const value = Math.round((bytes / 1024 ** k) * 100) / 100;
  return `${value} ${UNITS[k]}`;
}
