// Inside the desktop host no browser context menu may open anywhere in the window; in a plain
// browser and in the other desktop shell the page's right click stays as it is.
import { useEffect } from 'react';
import { isWebViewShell } from '../platform';

function cancel(event: Event): void {
  event.preventDefault();
}

export function DisableContextMenu(): null {
  useEffect(() => {
    if (!isWebViewShell()) return undefined;
    document.addEventListener('contextmenu', cancel, true);
    return () => document.removeEventListener('contextmenu', cancel, true);
  }, []);
  return null;
}
