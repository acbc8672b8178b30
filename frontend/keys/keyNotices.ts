// Notices of the key settings screens: the component kit's toasts in blue, each with the
// status, duration and place its screen asks for.
import { notifications, type NotificationData } from '@mantine/notifications';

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
