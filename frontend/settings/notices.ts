// The settings screens' notices: the component kit's toasts at the top of the window, 60 px
// down, closable, each with its own duration.
import { notifications } from '@mantine/notifications';

export interface NoticeOptions {
  status: 'success' | 'error';
  /** the text of the notice's title (already translated) */
  title: string;
  /** an optional second line (already translated) */
  description?: string;
  /** how long the notice stays, in milliseconds */
  duration: number;
}

const COLORS = { success: 'green', error: 'red' } as const;

// The toast container sits 16 px from the top; the notices stand 60 px down.
const TOP_OFFSET = { marginTop: 44 };

export function showNotice({ status, title, description, duration }: NoticeOptions): void {
  notifications.show({
    color: COLORS[status],
    title: description ? title : undefined,
    message: description ?? title,
    autoClose: duration,
    withCloseButton: true,
    style: TOP_OFFSET,
    className: `settings-notice settings-notice-${status}`,
  });
}
