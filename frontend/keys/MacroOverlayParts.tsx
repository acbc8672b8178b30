// Parts both macro editors share: the full-window frame with its header, the name editor, the
// Save / Reset / Exit buttons with the reset popover, and the exit prompt.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Button, Group, Modal, Popover, Portal } from '@mantine/core';
import { useAppTranslation } from '../state';
import { CheckIcon, CrossIcon, EditIcon } from './MacroIcons';
import { maxNameLength } from './macro-logic';
import './macro-styles.css';

/**
 * Whether a key event is the editor's own Escape: not taken already (the recorder, a key cell,
 * the name box) and with no dialog, popover or menu open, which Escape closes first.
 */
function isOverlayEscape(e: globalThis.KeyboardEvent): boolean {
  if (e.key !== 'Escape' || e.defaultPrevented) return false;
  return document.querySelector('[role="dialog"], [role="menu"]') === null;
}

export interface MacroOverlayFrameProps {
  header: ReactNode;
  children: ReactNode;
  testId: string;
  /** what Escape does (the Exit button's action); none while recording or while a prompt is open */
  onEscape?: () => void;
}

export function MacroOverlayFrame({ header, children, testId, onEscape }: MacroOverlayFrameProps) {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    const listener = (e: globalThis.KeyboardEvent) => {
      if (escape.current && isOverlayEscape(e)) escape.current();
    };
    document.addEventListener('keydown', listener);
    return () => document.removeEventListener('keydown', listener);
  }, []);
  return (
    <Portal>
      <div className="macro-overlay" data-testid={testId}>
        <div className="macro-overlay-header">{header}</div>
        <div className="macro-overlay-body">{children}</div>
      </div>
    </Portal>
  );
}

export interface MacroNameEditorProps {
  name: string;
  onChange(name: string): void;
  checkName(name: string): boolean;
  isDisabled?: boolean;
  visibility?: 'visible' | 'hidden';
}

/** The macro's name with its counter; the pencil switches to an edit box. */
export function MacroNameEditor({ name, onChange, checkName, isDisabled = false, visibility = 'visible' }: MacroNameEditorProps) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editing) box.current?.select();
  }, [editing]);

  const confirm = () => {
    onChange(text === '' ? '未命名' : text);
    setEditing(false);
  };
  const key = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') confirm();
    else if (e.key === 'Escape') {
      // Escape here leaves the box only, not the editor.
      e.preventDefault();
      setEditing(false);
    }
  };

  if (!editing) {
    return (
      <div className="macro-name-editor" style={{ visibility }} data-testid="macro-name">
        <span className="macro-name-text">{name}</span>
        <span className="macro-name-count">{`${name.length}/${maxNameLength}`}</span>
        {!isDisabled && (
          <button
            type="button"
            className="macro-name-pencil"
            aria-label="edit name"
            data-testid="macro-name-edit"
            onClick={() => {
              setText(name);
              setEditing(true);
            }}
          >
            <EditIcon size={20} />
          </button>
        )}
      </div>
    );
  }
  return (
    <div className="macro-name-editor" style={{ visibility }} data-testid="macro-name">
      <input
        ref={box}
        className="macro-name-input"
        value={text}
        maxLength={maxNameLength}
        placeholder="为宏命名"
        autoFocus
        data-testid="macro-name-input"
        onChange={(e) => {
          setText(e.currentTarget.value);
          checkName(e.currentTarget.value);
        }}
        onKeyDown={key}
      />
      <span className="macro-name-count macro-name-count-edit">{`${text.length}/${maxNameLength}`}</span>
      <button type="button" className="macro-name-pencil" aria-label="cancel" onClick={() => setEditing(false)}>
        <CrossIcon size={24} />
      </button>
      <button type="button" className="macro-name-pencil" aria-label="confirm" data-testid="macro-name-ok" onClick={confirm}>
        <CheckIcon size={24} />
      </button>
    </div>
  );
}

/** The outlined Reset button with its confirmation popover. */
export function MacroResetButton({ disabled, onReset, dark }: { disabled: boolean; onReset(): void; dark?: boolean }) {
  const { t } = useAppTranslation('');
  const [open, setOpen] = useState(false);
  return (
    <Popover opened={open} onChange={setOpen} withArrow zIndex={950} offset={{ mainAxis: 8, crossAxis: 40 }} position="bottom">
      <Popover.Target>
        <Button
          variant="outline"
          className={dark ? 'macro-header-btn macro-header-btn-dark' : 'macro-header-btn'}
          disabled={disabled}
          onClick={() => setOpen((o) => !o)}
          data-testid="macro-reset"
        >
          {t('reset')}
        </Button>
      </Popover.Target>
      <Popover.Dropdown className="macro-reset-popover">
        <div className="macro-reset-text">{t('resetMarco')}</div>
        <Group justify="center" gap={8}>
          <Button
            className="macro-reset-confirm"
            data-testid="macro-reset-confirm"
            onClick={() => {
              setOpen(false);
              onReset();
            }}
          >
            {t('reset')}
          </Button>
          <Button variant="default" className="macro-ghost-btn" onClick={() => setOpen(false)}>
            {t('cancel')}
          </Button>
        </Group>
      </Popover.Dropdown>
    </Popover>
  );
}

export interface MacroExitPromptProps {
  opened: boolean;
  size: 'sm' | 'lg';
  onSaveExit(): void;
  onDirectExit(): void;
  onCancel(): void;
}

/** "Do you want to save the recording of the macro?" with Save and exit, Exit directly and Cancel. */
export function MacroExitPrompt({ opened, size, onSaveExit, onDirectExit, onCancel }: MacroExitPromptProps) {
  const { t } = useAppTranslation('');
  return (
    // The small prompt grows with its three labels (they run long in some languages) rather than cutting them.
    <Modal
      opened={opened}
      onClose={onCancel}
      centered
      size={size === 'sm' ? 'auto' : 'lg'}
      title={t('tips')}
      zIndex={960}
      classNames={{ content: size === 'sm' ? 'macro-dialog macro-dialog-fit' : 'macro-dialog' }}
    >
      <div className="macro-exit-text">{t('isSave')}</div>
      <Group justify="center" gap={8} wrap="nowrap" className="macro-exit-buttons">
        <Button className="primary-btn" onClick={onSaveExit} data-testid="macro-save-exit">
          {t('saveExit')}
        </Button>
        <Button variant="outline" className="macro-header-btn" onClick={onDirectExit} data-testid="macro-direct-exit">
          {t('directExit')}
        </Button>
        <Button variant="default" className="macro-ghost-btn" onClick={onCancel}>
          {t('cancel')}
        </Button>
      </Group>
    </Modal>
  );
}
