// Saving a JSON text under a suggested name: the page's save picker, else the host's save
// dialog and text write, else a download. A cancel ends the chain without a word.
import { saveAs } from 'file-saver';
import { appHost, type SaveDialogOptions } from './hostBridge';
import { isWebViewShell } from '../platform';

export const JSON_BLOB_TYPE = 'application/json;charset=utf-8';

export function isAbortError(error: unknown): boolean {
  return !!error && typeof error === 'object' && (error as { name?: unknown }).name === 'AbortError';
}

interface SavePickerWindow {
  showSaveFilePicker?(options: {
    suggestedName: string;
    types: { description: string; accept: Record<string, string[]> }[];
  }): Promise<{ createWritable(): Promise<{ write(data: string): Promise<void>; close(): Promise<void> }> }>;
}

type Outcome = 'done' | 'cancelled' | 'unavailable';

async function viaSavePicker(fileName: string, text: string): Promise<Outcome> {
  const picker = (window as unknown as SavePickerWindow).showSaveFilePicker;
  if (typeof picker !== 'function') return 'unavailable';
  try {
    const handle = await picker.call(window, {
      suggestedName: fileName,
      types: [{ description: 'JSON', accept: { 'application/json': ['.json'] } }],
    });
    const stream = await handle.createWritable();
    await stream.write(text);
    await stream.close();
    return 'done';
  } catch (error) {
    if (isAbortError(error)) return 'cancelled';
    console.warn('save picker failed:', error);
    return 'unavailable';
  }
}

/** Ways 2: the host's save dialog and text write (byte write where the text write is missing). */
export async function viaHostDialog(fileName: string, text: string): Promise<Outcome> {
  const host = appHost();
  const save = host?.dialog?.save;
  const writeText = host?.fs?.writeTextFile;
  const writeBytes = host?.fs?.writeFile;
  if (!host || !isWebViewShell() || typeof save !== 'function' || (typeof writeText !== 'function' && typeof writeBytes !== 'function')) {
    return 'unavailable';
  }
  const options: SaveDialogOptions = { defaultPath: fileName, filters: [{ name: 'JSON', extensions: ['json'] }] };
  try {
    const path = await save.call(host.dialog, options);
    if (!path) return 'cancelled';
    if (typeof writeText === 'function') await writeText.call(host.fs, path, text);
    else await writeBytes!.call(host.fs, { path, contents: new TextEncoder().encode(text) });
    return 'done';
  } catch (error) {
    if (isAbortError(error)) return 'cancelled';
    console.warn('host save failed:', error);
    return 'unavailable';
  }
}

/** Way 3: a download of the text as a JSON blob. */
export function downloadJson(fileName: string, text: string): void {
  saveAs(new Blob([text], { type: JSON_BLOB_TYPE }), fileName);
}

/** Profile export: picker, host dialog, download. */
export async function saveJsonFile(fileName: string, text: string): Promise<void> {
  const picked = await viaSavePicker(fileName, text);
  if (picked !== 'unavailable') return;
  const hosted = await viaHostDialog(fileName, text);
  if (hosted !== 'unavailable') return;
  downloadJson(fileName, text);
}

/** Macro export: host dialog, else download (no picker). */
export async function saveJsonFileViaHost(fileName: string, text: string): Promise<void> {
  if ((await viaHostDialog(fileName, text)) !== 'unavailable') return;
  downloadJson(fileName, text);
}
