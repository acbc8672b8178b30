// The confirmation and progress dialog of a firmware update. While an update runs it shows the
// progress and offers no way to close: no buttons, and Esc and overlay clicks are ignored.
import { Button, Group, Modal, Progress, Stack, Text, Title } from '@mantine/core';
import type { FirmwareProgress } from './types';

/**
 * Whether two progress records look the same in the dialog: the same line, the same status and
 * the same bar (it shows whole percentages). The transfer reports after every block, thousands
 * of times in an update, and a page that redraws for each spends more time on that than on the
 * transfer.
 */
export function showsSameProgress(a: FirmwareProgress, b: FirmwareProgress): boolean {
  return a.message === b.message && a.status === b.status && Math.floor(a.percent) === Math.floor(b.percent);
}

export interface FirmwareUpdateDialogProps {
  /** length of the open and close animation in ms (tests set 0) */
  transitionDuration?: number;
  isOpen: boolean;
  /** the cancel button, and Esc or an overlay click while no update runs */
  onClose: () => void;
  onConfirm: () => void;
  isUpdating: boolean;
  updateProgress: FirmwareProgress;
  title?: string;
  confirmText?: string;
  cancelText?: string;
  description?: string;
}

export function FirmwareUpdateDialog({
  isOpen,
  onClose,
  onConfirm,
  isUpdating,
  updateProgress,
  title = '固件升级',
  confirmText = '确认升级',
  cancelText = '取消',
  description = '确定要开始固件升级吗？升级过程中请勿断开设备连接。',
  transitionDuration,
}: FirmwareUpdateDialogProps) {
  const close = () => {
    if (!isUpdating) onClose();
  };
  return (
    <Modal
      opened={isOpen}
      onClose={close}
      centered
      size={500}
      padding="lg"
      radius="md"
      transitionProps={transitionDuration === undefined ? undefined : { duration: transitionDuration }}
      withCloseButton={false}
      closeOnClickOutside={!isUpdating}
      closeOnEscape={!isUpdating}
      classNames={{ content: 'firmware-dialog', body: 'firmware-dialog-body' }}
      data-testid="firmware-dialog"
    >
      <Title order={3} ta="center" c="white" fw={700} mb="md">
        {title}
      </Title>
      <Stack gap={4} align="center" c="white" ta="center">
        <Text>{description}</Text>
        {isUpdating && (
          <div className="firmware-progress" style={{ width: '100%', marginTop: 16, marginBottom: 4 }}>
            <Text size="sm" mb={6} data-testid="firmware-progress-message">
              {updateProgress.message}
            </Text>
            <Progress
              value={Math.floor(updateProgress.percent)}
              size="lg"
              radius="xl"
              color="blue"
              striped
              animated
              aria-label={updateProgress.message}
              data-testid="firmware-progress-bar"
            />
          </div>
        )}
      </Stack>
      {!isUpdating && (
        <Group justify="center" mt="xl" gap="md">
          <Button variant="outline" color="gray" c="white" onClick={onClose}>
            {cancelText}
          </Button>
          <Button color="blue" onClick={onConfirm} data-autofocus>
            {confirmText}
          </Button>
        </Group>
      )}
    </Modal>
  );
}
