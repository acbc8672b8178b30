// The four action cells of the sequence: a key, a delay, a mouse button and a mouse movement.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { parseMouseMove } from '../device/macro-image';
import type { MacroAction } from '../device/types';
import { getCodeLabel, hasUsage } from '../model/key-codes';
import { getKeyActionLabel } from '../model/key-naming';
import { ClockIcon } from './MacroIcons';
import { MouseMoveDialog } from './MacroMoveDialog';
import { useAppTranslation } from '../state';
import { showEditorNotice } from './keyNotices';
import { confirmedDelay, delayCellValue, flipDirection } from './macro-recorder';

export interface ActionCellProps {
  action: MacroAction;
  onChange(action: MacroAction): void;
}

const isPress = (a: string) => a === 'keydown' || a === 'mousedown';

/** The two triangles of a key or button cell: the filled one tells press or release; a click flips it. */
function DirectionMarkers({ action, onChange }: ActionCellProps) {
  const flip = () => onChange({ ...action, action: flipDirection(action.action) });
  const press = isPress(action.action);
  return (
    <>
      <button type="button" className="macro-direction macro-direction-up" data-filled={!press || undefined} onClick={flip} aria-label="release">
        <svg width="12" height="8" viewBox="0 0 12 8">
          <path d="M6 1L11 7H1Z" fill={press ? 'none' : '#2b2b2b'} stroke="#2b2b2b" strokeOpacity={press ? 0.3 : 1} />
        </svg>
      </button>
      <button type="button" className="macro-direction macro-direction-down" data-filled={press || undefined} onClick={flip} aria-label="press">
        <svg width="12" height="8" viewBox="0 0 12 8">
          <path d="M6 7L11 1H1Z" fill={press ? '#2b2b2b' : 'none'} stroke="#2b2b2b" strokeOpacity={press ? 1 : 0.3} />
        </svg>
      </button>
    </>
  );
}

/** The cell's label; a key whose text is blank (the space bar) shows its code's name. */
function keyLabel(action: MacroAction): string {
  const code = action.webCode || '';
  const label = getKeyActionLabel(code, action.keyChar);
  return label.trim() ? label : getCodeLabel(code) || code;
}

export function KeyActionCell({ action, onChange }: ActionCellProps) {
  const { t } = useAppTranslation('');
  const [armed, setArmed] = useState(() => !action.webCode);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (armed) input.current?.focus();
  }, [armed]);
  const capture = (e: KeyboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    // A key the mouse cannot play is not taken: the cell stays armed for another.
    if (!hasUsage(e.code)) {
      if (!e.repeat) showEditorNotice(t('macroKeyNoUsage'), 'error');
      return;
    }
    setArmed(false);
    onChange({ ...action, webCode: e.code, keyChar: e.key });
  };
  return (
    <div className="macro-cell macro-key-cell" data-armed={armed || undefined} data-testid="macro-key-cell">
      <DirectionMarkers action={action} onChange={onChange} />
      <div className="macro-key-label" onClick={() => setArmed(true)}>
        {keyLabel(action)}
      </div>
      {armed && <input ref={input} className="macro-key-capture" aria-label="key" onKeyDown={capture} onBlur={() => setArmed(false)} readOnly />}
    </div>
  );
}

export function DelayActionCell({ action, onChange }: ActionCellProps) {
  const delay = action.delay ?? 0;
  const [editing, setEditing] = useState(() => delay === 0);
  const [value, setValue] = useState(delay);
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editing) box.current?.select();
  }, [editing]);
  const open = () => {
    setValue(delay);
    setEditing(true);
  };
  const confirm = () => {
    setEditing(false);
    onChange({ ...action, delay: confirmedDelay(value) });
  };
  return (
    <div className="macro-cell macro-delay-cell" data-editing={editing || undefined} data-testid="macro-delay-cell">
      <ClockIcon size={20} />
      {editing ? (
        <input
          ref={box}
          className="macro-delay-input"
          value={value === 0 ? '' : String(value)}
          autoFocus
          data-testid="macro-delay-input"
          onChange={(e) => setValue(delayCellValue(e.currentTarget.value))}
          onKeyDown={(e) => e.key === 'Enter' && confirm()}
          onBlur={confirm}
        />
      ) : (
        <span className="macro-delay-text" onClick={open}>{`${delay}ms`}</span>
      )}
    </div>
  );
}

/** A mouse outline with the button of `code` filled: 0 left, 1 wheel, 2 right, 3 lower side, 4 upper side. */
function MousePictogram({ code, armed }: { code: string; armed: boolean }) {
  const side = code === '3' || code === '4';
  const fill = (part: string) => (code === part ? '#0066FF' : 'none');
  return (
    <svg width={side ? 44 : 40} height={54} viewBox={side ? '-4 0 44 54' : '0 0 40 54'} opacity={armed ? 1 : 0.7} aria-hidden="true">
      <g stroke="#0066FF" strokeWidth={2} strokeLinejoin="round">
        <path d="M20 3C9 3 5 11 5 21v14c0 9 6 16 15 16s15-7 15-16V21C35 11 31 3 20 3z" fill="none" />
        <path d="M20 3C9 3 5 11 5 21h15z" fill={fill('0')} />
        <path d="M20 3c11 0 15 8 15 18H20z" fill={fill('2')} />
        <rect x="17.5" y="9" width="5" height="9" rx="2.5" fill={fill('1')} />
        {side && <rect x="-1" y="17" width="5" height="8" rx="2" fill={fill('4')} />}
        {side && <rect x="-1" y="28" width="5" height="8" rx="2" fill={fill('3')} />}
      </g>
    </svg>
  );
}

export function MouseButtonActionCell({ action, onChange }: ActionCellProps) {
  const [armed, setArmed] = useState(() => action.webCode === '' || action.webCode === undefined);
  const capture = (e: MouseEvent) => {
    if (!armed) return;
    setArmed(false);
    onChange({ ...action, webCode: String(e.button) });
  };
  const code = String(action.webCode ?? '');
  return (
    <div className="macro-cell macro-button-cell" data-testid="macro-button-cell">
      <DirectionMarkers action={action} onChange={onChange} />
      <div
        className="macro-button-area"
        data-empty={code === '' || undefined}
        data-armed={armed || undefined}
        onMouseDown={capture}
        onMouseUp={capture}
        onClick={() => setArmed(true)}
        onContextMenu={(e) => e.preventDefault()}
      >
        <MousePictogram code={code} armed={armed} />
      </div>
    </div>
  );
}

export function MouseMoveActionCell({ action, onChange }: ActionCellProps) {
  const [open, setOpen] = useState(false);
  const move = parseMouseMove(action.webCode ?? '', { requireBracePrefix: true }) ?? { signedX: 0, signedY: 0 };
  return (
    <>
      <button type="button" className="macro-cell macro-move-cell" onClick={() => setOpen(true)} data-testid="macro-move-cell">
        <span className="macro-move-line">
          <span className="macro-move-axis">X</span>
          <span className="macro-move-value">{move.signedX}</span>
        </span>
        <span className="macro-move-divider" />
        <span className="macro-move-line">
          <span className="macro-move-axis">Y</span>
          <span className="macro-move-value">{move.signedY}</span>
        </span>
      </button>
      {open && (
        <MouseMoveDialog
          isOpen
          onClose={() => setOpen(false)}
          initialWebCode={action.webCode || '{x:1,y:1}'}
          initialDelay={action.delay}
          onConfirm={(webCode, delay) => onChange({ ...action, webCode, delay })}
        />
      )}
    </>
  );
}
