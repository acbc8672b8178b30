// The drop of a function or macro on a button's label box.
import { KeyType } from '../device/types';
import type { MouseContextValue } from '../state';
import { KEY_DRAG_TYPE, LEFT_BUTTON, parseKeyDragPayload, withKeyFunction } from './keyAssign';
import { haveSetText, showKeyNotice } from './keyNotices';
import { queueKeyTable } from './keyWrites';

/** What the drop needs of a drag event. */
export interface KeyDropEvent {
  preventDefault(): void;
  dataTransfer: Pick<DataTransfer, 'getData'> | null;
}

export interface KeyDropTexts {
  /** the text of a translation key */
  t(key: string): string;
  /** a record name as shown: the text of a translation key, else the name as typed */
  keyName(name: string): string;
}

/**
 * Assigns the dragged function to the button at `position`: state, profile, then the mouse (not
 * awaited), and a "Have set" notice. A drop on the left button is refused with a notice; data
 * that is no payload (a file or text from elsewhere, a macro the list does not hold) changes
 * nothing and shows nothing.
 * Gives true when the table changed.
 */
export function dropOnKey(event: KeyDropEvent, position: number, state: MouseContextValue, texts: KeyDropTexts): boolean {
  event.preventDefault();
  const data = event.dataTransfer?.getData(KEY_DRAG_TYPE) ?? '';
  console.log('dropKey', data);
  const payload = parseKeyDragPayload(data);
  // A macro binding is an index into the list the mouse holds; one past its end is refused.
  if (!payload || (payload.type === KeyType.Macro && !state.macro.macroList[payload.code1])) return false;
  if (position === LEFT_BUTTON) {
    showKeyNotice({ status: 'info', title: texts.t('leftBtnNoChange'), duration: 3000 });
    return false;
  }
  const keys = withKeyFunction(state.mouseKeys, position, payload);
  if (!keys) return false;
  queueKeyTable(state, keys);
  const name = payload.type === KeyType.Macro ? payload.keyName : texts.keyName(payload.keyName);
  showKeyNotice({ status: 'info', title: haveSetText(texts.t('haveSet'), name), duration: 3000 });
  return true;
}
