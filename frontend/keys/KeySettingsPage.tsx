// The key settings tab: the assignment panel on the left, the mouse picture with one callout per
// button on the right, and below it the restore-all button with its confirmation dialog.
import { useState, type DragEvent } from 'react';
import { Button, Modal } from '@mantine/core';
import { useMouseContext, useMouseStore, useUserText } from '../state';
import { fillWindowStyle, getAssetBase } from '../platform';
import { allKeysDefault, isDefaultKey } from './keyAssign';
import { KeyAssignmentPanel } from './KeyAssignmentPanel';
import { KeyCallout } from './KeyCallout';
import { dropOnKey } from './keyDrop';
import { CrossIcon } from './keyIcons';
import { showKeyNotice } from './keyNotices';
import { useKeysTranslation } from './keyText';
import { MousePicture, PICTURE_HEIGHT, PICTURE_WIDTH } from './MousePicture';
import './key-settings-page.css';

// Taken once when the page's code loads.
const ERROR_ICON = `${getAssetBase()}svgs/icon_error.svg`;


function RestoreAllDialog({ opened, onClose, onReset }: { opened: boolean; onClose(): void; onReset(): void }) {
  const { t } = useKeysTranslation();
  return (
    <Modal
      opened={opened}
      onClose={onClose}
      centered
      size={400}
      padding={0}
      withCloseButton={false}
      classNames={{ content: 'key-reset-dialog' }}
      aria-label={t('tips')}
    >
      <div role="alertdialog" aria-label={t('tips')}>
        <div className="key-reset-header">
          <span>{t('tips')}</span>
          <button type="button" className="key-reset-close" aria-label="close" onClick={onClose}>
            <CrossIcon size={16} />
          </button>
        </div>
        <div className="key-reset-body">
          <img src={ERROR_ICON} alt="error" width={40} height={40} />
          <div>{t('restAllDefaultComfirm')}</div>
        </div>
        <div className="key-reset-footer">
          <Button className="key-reset-confirm" onClick={onReset}>
            {t('reset')}
          </Button>
          <Button variant="outline" color="white" className="key-reset-cancel" onClick={onClose} data-autofocus>
            {t('cancel')}
          </Button>
        </div>
      </div>
    </Modal>
  );
}

export function KeySettingsPage() {
  const { t } = useKeysTranslation();
  const keyName = useUserText();
  const store = useMouseStore();
  const mouseKeys = useMouseContext((s) => s.mouseKeys);
  const mouseLayout = useMouseContext((s) => s.mouseLayout);
  const selKeyIndex = useMouseContext((s) => s.selKeyIndex);
  const [hovered, setHovered] = useState<number | null>(null);
  const [popover, setPopover] = useState<number | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);

  if (!store || !mouseKeys || mouseKeys.length === 0) return null;
  const state = () => store.getState();
  // A reset that could not run (no device) changed nothing; the user is told.
  const resetFailed = (error: unknown) => {
    console.error('key reset failed:', error);
    showKeyNotice({ status: 'error', title: t('setFail'), duration: 3000 });
  };

  const select = (p: number) => {
    console.log('选中按键:', p);
    state().setSelKeyIndex(p);
  };
  const drop = (event: DragEvent<HTMLDivElement>, p: number) => {
    dropOnKey(event, p, state(), { t, keyName });
  };
  const closePopover = (p: number) => setPopover((open) => (open === p ? null : open));
  const restoreOne = (p: number) => {
    setPopover(null);
    state().setSelKeyIndex(-1);
    console.log('重置按键:', p);
    const s = state();
    s.resetSingleKey(s.connectedMouse, p).catch(resetFailed);
  };
  const restoreAll = () => {
    setDialogOpen(false);
    state().setSelKeyIndex(-1);
    const s = state();
    s.resetAllMouseKeys(s.connectedMouse).catch(resetFailed);
  };
  const allDefault = allKeysDefault(mouseKeys);

  return (
    <div className="key-settings-page" style={fillWindowStyle} data-testid="key-settings-page">
      <div className="key-settings-left">
        <KeyAssignmentPanel />
      </div>
      <div className="key-settings-right">
        <div className="key-settings-column">
          <div className="key-picture-block" style={{ width: PICTURE_WIDTH, height: PICTURE_HEIGHT }}>
            <MousePicture />
            {mouseLayout.map((layout, p) => (
              <KeyCallout
                key={p}
                position={p}
                layout={layout}
                label={keyName(mouseKeys[p]?.keyName ?? '')}
                selected={selKeyIndex === p}
                hovered={hovered === p}
                isDefault={isDefaultKey(mouseKeys, p)}
                popoverOpen={popover === p}
                onSelect={select}
                onHover={setHovered}
                onPopover={setPopover}
                onPopoverClose={closePopover}
                onDrop={drop}
                onRestore={restoreOne}
              />
            ))}
          </div>
          <button
            type="button"
            className="key-restore-all"
            disabled={allDefault}
            aria-disabled={allDefault}
            onClick={() => !allDefault && setDialogOpen(true)}
          >
            {t('restAllDefault')}
          </button>
        </div>
      </div>
      <RestoreAllDialog opened={dialogOpen} onClose={() => setDialogOpen(false)} onReset={restoreAll} />
    </div>
  );
}
