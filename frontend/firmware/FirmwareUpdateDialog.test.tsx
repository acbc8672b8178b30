// @vitest-environment jsdom
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(cleanup);
import { FirmwareUpdateDialog, showsSameProgress, type FirmwareUpdateDialogProps } from './FirmwareUpdateDialog';

function show(props: Partial<FirmwareUpdateDialogProps> = {}) {
  const onClose = vi.fn();
  const onConfirm = vi.fn();
  render(
    <MantineProvider>
      <FirmwareUpdateDialog
        isOpen
        onClose={onClose}
        onConfirm={onConfirm}
        isUpdating={false}
        updateProgress={{ percent: 0, message: '', status: 'idle' }}
        transitionDuration={0}
        {...props}
      />
    </MantineProvider>,
  );
  return { onClose, onConfirm };
}

describe('FirmwareUpdateDialog', () => {
  it('offers cancel and confirm with its default texts while no update runs', () => {
    const { onClose, onConfirm } = show();
    expect(screen.getByText('固件升级')).toBeInTheDocument();
    expect(screen.getByText('确定要开始固件升级吗？升级过程中请勿断开设备连接。')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '确认升级' }));
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('firmware-progress-bar')).toBeNull();
  });

  it('closes on Esc while no update runs', () => {
    const { onClose } = show({ title: 'Firmware upgrade' });
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });

  it('shows the progress, no buttons, and ignores Esc while an update runs', () => {
    const { onClose } = show({ isUpdating: true, updateProgress: { percent: 37.9, message: '37%', status: 'updating' } });
    expect(screen.queryAllByRole('button')).toEqual([]);
    expect(screen.getByTestId('firmware-progress-message')).toHaveTextContent('37%');
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '37');
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ['within one whole percentage', { percent: 37.1, message: '37%', status: 'updating' }, true],
    ['at the next whole percentage', { percent: 38, message: '38%', status: 'updating' }, false],
    ['with another line', { percent: 37.5, message: '开始升级流程...', status: 'updating' }, false],
    ['with another status', { percent: 37.5, message: '37%', status: 'error' }, false],
  ] as const)('a record %s shows as 37.9 "37%" does: %s', (_name, next, same) => {
    expect(showsSameProgress({ percent: 37.9, message: '37%', status: 'updating' }, next)).toBe(same);
  });
});
