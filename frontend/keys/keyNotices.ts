// Notices of the key settings screens: the component kit's toasts, each with the status,
// duration and place its screen asks for. The key tools' notices are blue information toasts;
// the macro library's are at the top of the window, the editors' compact alerts with a mark.
import { createElement } from 'react';
import { notifications, type NotificationData } from '@mantine/notifications';
import type { MacroImportRefusal } from './macro-file';
import { CheckIcon, CrossIcon } from './MacroIcons';

export type KeyNoticeStatus = 'info' | 'success' | 'warning' | 'error';

export interface KeyNotice {
  status: KeyNoticeStatus;
  /** the already translated text */
  title: string;
  /** milliseconds */
  duration: number;
  /** "top" by default; "top-right" for the select-a-button tip; "bottom" for a failed combination */
  position?: 'top' | 'top-right' | 'bottom';
  /** true by default */
  closable?: boolean;
}

const COLORS: Record<KeyNoticeStatus, string> = { info: 'blue', success: 'green', warning: 'yellow', error: 'red' };
const PLACES = { top: 'top-center', 'top-right': 'top-right', bottom: 'bottom-center' } as const;

export function showKeyNotice({ status, title, duration, position = 'top', closable = true }: KeyNotice): void {
  const notice: NotificationData = {
    color: COLORS[status],
    message: title,
    autoClose: duration,
    withCloseButton: closable,
    position: PLACES[position],
    className: `key-notice key-notice-${status}`,
  };
  notifications.show(notice);
}

/** The "Have set" notice of an assignment: the text, a full-width colon, the function's name. */
export function haveSetText(haveSet: string, name: string): string {
  return `${haveSet}\uFF1A${name}`;
}

/** The library's notice (the left button cannot take a macro): 3000 ms, closable. */
export function showMacroInfo(text: string): void {
  notifications.show({
    color: 'blue',
    message: text,
    autoClose: 3000,
    withCloseButton: true,
    position: 'top-center',
    className: 'macro-notice macro-notice-info',
  });
}

/** The editors' notice: 2000 ms, success or error look. */
export function showEditorNotice(text: string, look: 'success' | 'error' = 'success'): void {
  notifications.show({
    color: look === 'success' ? 'blue' : 'red',
    icon: createElement(look === 'success' ? CheckIcon : CrossIcon, { size: 16, color: look === 'success' ? '#0066FF' : undefined }),
    message: text,
    autoClose: 2000,
    withCloseButton: false,
    position: 'top-center',
    className: `macro-notice macro-editor-notice macro-notice-${look}`,
  });
}

/** A refusal: a title with its reason under it, 3000 ms, closable. */
export function showMacroRefusal(title: string, reason: string): void {
  notifications.show({
    color: 'red',
    title,
    message: reason,
    autoClose: 3000,
    withCloseButton: true,
    position: 'top-center',
    className: 'macro-notice macro-notice-error',
  });
}

/** Translation key of the reason shown under "importFail" for each refusal of a macro file. */
export const importRefusalText: Record<MacroImportRefusal, string> = {
  fileType: 'failTypeError',
  full: 'maxLimit',
  parse: 'parsingFailure',
  empty: 'macroImportEmpty',
  shape: 'errorType',
  tooLong: 'maxLimit',
};
