// Operations of the macro library on the application state: bind, save an edit, remove,
// export, import and the wizard's saves. Each reads the state when it runs. A changed list
// reaches the mouse before the button table that points into it; a list that would not fit
// the mouse is refused before anything is stored.
import { cloneDeep } from 'es-toolkit';
import type { KeyRecord, Macro } from '../device/types';
import { macroFileText, saveJsonFileViaHost, type MouseContextValue, type MouseStore, type ReadState } from '../state';
import { precheckMacroFile, readMacroFile, type MacroImportResult } from './macro-file';
import {
  bindAt,
  exportChoice,
  fitsDevice,
  macroBinding,
  macroExportFileName,
  maxMacros,
  newActionId,
  refreshAfterEdit,
  refreshMacroTypes,
  withActive,
  type NewId,
} from './macro-logic';

export const readerOf = (store: MouseStore): ReadState => () => store.getState();

const logFailure = (what: string) => (error: unknown) => console.error(what, error);

/** State and edited profile take the table. */
function storeTable(s: MouseContextValue, keys: KeyRecord[]): void {
  s.setMouseKeys(keys);
  s.profile.updateMouseKeys(s.profileIndex, keys);
}

/**
 * The list, then the table, each awaited. The table is held back when the mouse refused the
 * list, so no button points at a macro the mouse does not hold.
 */
async function sendListThenTable(s: MouseContextValue, list: Macro[], keys: KeyRecord[]): Promise<boolean> {
  const mouse = s.connectedMouse;
  if (!mouse) return true;
  try {
    await mouse.setMacro(list);
  } catch (error) {
    logFailure('setMacro failed:')(error);
    return false;
  }
  await mouse.setMouseKeys(keys);
  return true;
}

/** The list and the table queued without waiting (the channel keeps them in call order). */
function queueListAndTable(s: MouseContextValue, list: Macro[], keys: KeyRecord[]): void {
  const mouse = s.connectedMouse;
  if (!mouse) return;
  mouse.setMacro(list).catch(logFailure('setMacro failed:'));
  mouse.setMouseKeys(keys).catch(logFailure('setMouseKeys failed:'));
}

/** The fire-key test of the language in force. */
export const isHiddenMacro = (s: MouseContextValue) => (m: Macro) => s.macro.isFireKeyMacro(m);

/**
 * Binds macro `index` to the selected button and marks it active. 'leftButton' when the left
 * button is selected (nothing changes). With no button selected only the mark moves.
 */
export async function assignMacroToKey(read: ReadState, index: number): Promise<'leftButton' | 'done'> {
  const s = read();
  const p = s.selKeyIndex;
  if (p === 0) return 'leftButton';
  const list = s.macro.macroList;
  if (!list[index]) return 'done';
  s.macro.setMacroList(withActive(list, index));
  const keys = bindAt(s.mouseKeys, p, macroBinding(list[index], index));
  storeTable(s, keys);
  // A fire key the button held goes once no profile points at it (the table is re-pointed).
  const released = s.macro.dropUnboundFireKeyMacros();
  if (released.changed) {
    await sendListThenTable(read(), released.macroList, released.mouseKeys);
    return 'done';
  }
  if (s.connectedMouse) await s.connectedMouse.setMouseKeys(keys);
  return 'done';
}

/**
 * Stores the edited macro at `index` and refreshes the buttons bound to it, at once. Gives false
 * when the list would not fit the mouse and 'notStored' when storage refused it (nothing changes
 * in either case), else the device writes: the list, then the table.
 */
export function saveEditedMacro(read: ReadState, index: number, macro: Macro): false | 'notStored' | Promise<boolean> {
  const s = read();
  const prospective = s.macro.macroList.map((m, i) => (i === index ? macro : m));
  if (!fitsDevice(prospective)) return false;
  const list = s.macro.changeMacro(index, cloneDeep(macro));
  // Storage refused the list: nothing changed, and the mouse keeps what the library shows.
  if (!list) return 'notStored';
  // Every profile's bindings to the macro take its new name, count and type.
  const keys = s.macro.refreshBindings((table) => refreshAfterEdit(table, list, index, macro));
  return sendListThenTable(read(), list, keys);
}

/**
 * Removes macro `index`; buttons bound to it go back to their defaults in every profile. False
 * when the mouse refused the remaining list (it still holds more than it can take).
 */
export async function removeMacro(read: ReadState, index: number): Promise<boolean> {
  const s = read();
  if (!s.macro.macroList[index]) return true;
  // The store re-points the bindings of the state's table and of every profile. A macro that
  // storage would not let go stays, and the mouse keeps it too.
  const { macroList, mouseKeys, stored } = s.macro.removeMacro(index);
  if (!stored) return true;
  return sendListThenTable(read(), macroList, mouseKeys);
}

/** Writes the active visible macro (else the first, which becomes active) to a macro file. */
export async function exportMacro(read: ReadState): Promise<void> {
  const s = read();
  const choice = exportChoice(s.macro.macroList, isHiddenMacro(s));
  if (!choice) return;
  if (choice.list) s.macro.setMacroList(choice.list);
  await saveJsonFileViaHost(macroExportFileName(choice.macro.name), macroFileText(cloneDeep(choice.macro)));
}

/** The file the user chose, as the import reads it. */
export interface ChosenFile {
  name: string;
  size: number;
  text(): Promise<string>;
}

/** An import's result; 'notStored' when storage refused the longer list (nothing changed). */
export type MacroImportOutcome = MacroImportResult | { ok: false; refusal: 'notStored' };

/** Reads a chosen macro file and, when it passes, appends its macro as the active one. */
export async function importMacro(read: ReadState, file: ChosenFile, newId: NewId = newActionId): Promise<MacroImportOutcome> {
  const refusal = precheckMacroFile(file.name, file.size, read().macro.macroList.length);
  if (refusal) return { ok: false, refusal };
  let text: string;
  try {
    text = await file.text();
  } catch {
    return { ok: false, refusal: 'parse' };
  }
  const s = read();
  const before = s.macro.macroList;
  // The list may have grown while the file was read.
  if (before.length >= maxMacros) return { ok: false, refusal: 'full' };
  const result = readMacroFile(text, before, newId);
  if (!result.ok) return result;
  const list = [...withActive(before, -1), result.macro];
  if (!s.macro.setMacroList(list, { quiet: true })) return { ok: false, refusal: 'notStored' };
  const keys = s.macro.refreshBindings((table) => refreshMacroTypes(table, list, before.length));
  queueListAndTable(read(), list, keys);
  return result;
}

/**
 * The wizard's saves: the first appends the new macro, later ones replace it. `reset` forgets
 * the first save (the Create button calls it before opening the wizard). `save` is false when
 * the list would not fit the mouse and 'notStored' when storage refused it (nothing changes
 * then), else the device writes: the list, then the table; they give false when the mouse did
 * not take the list (it stays stored).
 */
export function createWizardSaver(read: ReadState) {
  let remembered: Macro | undefined;
  return {
    reset() {
      remembered = undefined;
    },
    save(macro: Macro): false | 'notStored' | Promise<boolean> {
      const s = read();
      const before = s.macro.macroList;
      const entry: Macro = { ...cloneDeep(macro), active: true };
      const others = withActive(before, -1);
      const list = remembered ? [...others.slice(0, -1), entry] : [...others, entry];
      if (!fitsDevice(list)) return false;
      if (!s.macro.setMacroList(list, { quiet: true })) return 'notStored';
      remembered = entry;
      // A later save replaces the entry of the first: bindings to it, in every profile, follow.
      const keys = s.macro.refreshBindings((table) => refreshMacroTypes(table, list, before.length));
      return sendListThenTable(read(), list, keys);
    },
  };
}
