// Tells the user, once per run of failures, that local storage refused a change: the edit stays
// in use on screen and on the mouse but would be gone at the next start.
import { useEffect, useRef } from 'react';
import { showNotice } from '../settings/notices';
import { onWriteFailure, useAppTranslation } from '../state';

const NOTICE_MS = 5000;

export function StorageFailureNotice() {
  const { t } = useAppTranslation('');
  // The listener stays for the page's life; the text follows the language of the moment.
  const text = useRef(t);
  text.current = t;
  useEffect(() => onWriteFailure(() => showNotice({ status: 'error', title: text.current('saveChangesFail'), duration: NOTICE_MS })), []);
  return null;
}
