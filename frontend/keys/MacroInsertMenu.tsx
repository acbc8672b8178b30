// The plus button that inserts an action: a mouse button, a keyboard key, a delay or a movement.
import { useState } from 'react';
import { Menu } from '@mantine/core';
import { MacroActionTypes, type MacroAction } from '../device/types';
import { useAppTranslation } from '../state';
import { PlusIcon } from './MacroIcons';
import { MouseMoveDialog } from './MacroMoveDialog';
import { newActionId } from './macro-logic';

export type InsertRequest = { type: 'mouse' | 'keyboard' | 'time' } | MacroAction;

export function ActionInsertMenu({ onInsert }: { onInsert(request: InsertRequest): void }) {
  const { t } = useAppTranslation('');
  const [open, setOpen] = useState(false);
  const [moveOpen, setMoveOpen] = useState(false);
  return (
    <>
      <Menu opened={open} onChange={setOpen} position="bottom-start" offset={4} zIndex={950} withinPortal returnFocus={false}>
        <Menu.Target>
          <button type="button" className="macro-insert-btn" data-open={open || undefined} aria-label="insert" data-testid="macro-insert">
            <PlusIcon size={20} />
          </button>
        </Menu.Target>
        <Menu.Dropdown className="macro-insert-menu">
          <Menu.Item onClick={() => onInsert({ type: 'mouse' })}>{t('insertMacroMouse')}</Menu.Item>
          <Menu.Item onClick={() => onInsert({ type: 'keyboard' })}>{t('insertMacroKeyboard')}</Menu.Item>
          <Menu.Item onClick={() => onInsert({ type: 'time' })}>{t('insertMacroDelay')}</Menu.Item>
          <Menu.Item onClick={() => setMoveOpen(true)}>{t('insertMouseMove')}</Menu.Item>
        </Menu.Dropdown>
      </Menu>
      {moveOpen && (
        <MouseMoveDialog
          isOpen
          onClose={() => setMoveOpen(false)}
          onConfirm={(webCode, delay) => onInsert({ id: newActionId(), type: MacroActionTypes.MouseMove, webCode, action: 'move', delay })}
        />
      )}
    </>
  );
}
