// Notices of the macro screens: the component kit's toasts at the top of the window. The
// library's are blue information notices; the editors' are compact alerts with a check mark.
import { createElement } from 'react';
import { notifications } from '@mantine/notifications';
import { CheckIcon, CrossIcon } from './MacroIcons';
import type { MacroImportRefusal } from './macro-file';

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
  shape: 'errorType',
  tooLong: 'maxLimit',
};
