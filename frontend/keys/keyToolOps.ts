// The saves of the fire-key and combination-key tools: state and profile first, then the mouse
// (the macro image before the button table that points into it).
import type { ReadState } from '../state';
import { combinationFunction, type Modifiers } from './combinationKey';
import { planFireKey, refreshFireKeyBindings, storeFireKeySettings, type FireKeySettings } from './fireKey';
import { LEFT_BUTTON, withKeyFunction } from './keyAssign';
import { showKeyNotice } from './keyNotices';
import { writeKeyTable } from './keyWrites';

export type FireKeyOutcome = 'noSelection' | 'leftButton' | 'done' | 'failed';

/**
 * Turns the selected button into a fire key with the settings. A list that would not fit the
 * mouse is refused before anything changes; a later device failure leaves the state as set.
 */
export async function applyFireKey(read: ReadState, settings: FireKeySettings, storage: Pick<Storage, 'setItem'>): Promise<FireKeyOutcome> {
  const state = read();
  const t = state.t;
  const position = state.selKeyIndex;
  if (position < 0 || !state.mouseKeys.some((k) => k.index === position)) {
    showKeyNotice({ status: 'warning', title: t('fireKeySelectFirst'), duration: 3000 });
    return 'noSelection';
  }
  if (position === LEFT_BUTTON) {
    showKeyNotice({ status: 'error', title: t('fireKeyNotLeftBtn'), duration: 3000 });
    return 'leftButton';
  }
  try {
    const plan = planFireKey(state.mouseKeys, state.macro.macroList, position, settings, t('fireKey'));
    if (!plan) throw new Error(`no button at ${position}`);
    // A list that storage refused is not taken: no button may point at a macro the library lacks.
    if (!state.macro.setMacroList(plan.macroList)) throw new Error('the macro list could not be stored');
    const now = read();
    // The edited profile takes the planned table; in every other profile the bindings to the
    // rewritten fire-key macros take their name and type.
    now.macro.refreshBindings((keys) => refreshFireKeyBindings(keys, plan.macroList, plan.fireIndices), plan.mouseKeys);
    const mouse = now.connectedMouse;
    if (mouse) {
      await mouse.setMacro(plan.macroList);
      await mouse.setMouseKeys(plan.mouseKeys);
    }
  } catch (error) {
    console.error('配置火力键失败:', error);
    showKeyNotice({ status: 'error', title: t('fireKeyConfigFail'), duration: 3000 });
    return 'failed';
  }
  storeFireKeySettings(storage, settings);
  showKeyNotice({ status: 'success', title: t('fireKeyConfigSuccess'), duration: 3000 });
  return 'done';
}

/** Writes the combination to the selected button (never the left one). */
export async function saveCombinationKey(read: ReadState, mods: Modifiers, key: string, mac: boolean): Promise<boolean> {
  const state = read();
  const t = state.t;
  try {
    const position = state.selKeyIndex;
    if (position <= LEFT_BUTTON) throw new Error(`button ${position} cannot take a combination`);
    const fn = combinationFunction(mods, key, mac);
    if (!fn) throw new Error(`no key usage for "${key}"`);
    const keys = withKeyFunction(state.mouseKeys, position, fn);
    if (!keys) throw new Error(`no button at ${position}`);
    await writeKeyTable(state, keys);
  } catch (error) {
    console.error('保存组合键失败:', error);
    showKeyNotice({ status: 'error', title: t('setFail'), duration: 3000, position: 'bottom', closable: false });
    return false;
  }
  showKeyNotice({ status: 'success', title: t('combinedKeySaveTip') || '组合键保存成功', duration: 2000, closable: false });
  return true;
}
