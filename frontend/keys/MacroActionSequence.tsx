// The action sequence of both editors: one cell per action with insert and remove controls,
// and the recorder that turns live key and mouse-button events into actions.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import type { MacroAction } from '../device/types';
import { useAppTranslation } from '../state';
import { DelayActionCell, KeyActionCell, MouseButtonActionCell, MouseMoveActionCell } from './MacroActionCells';
import { ActionInsertMenu, type InsertRequest } from './MacroInsertMenu';
import { CrossIcon, PlayIcon, StopIcon } from './MacroIcons';
import { newActionId } from './macro-logic';
import { showEditorNotice } from './keyNotices';
import { isRecordable, newInsertedAction, recordEvent, type RecordedEvent, type RecorderTiming } from './macro-recorder';

export interface MacroActionSequenceProps {
  actions: MacroAction[];
  /** the standard delay */
  delay: number;
  useDelay: boolean;
  onChange(actions: MacroAction[]): void;
  onRecord(recording: boolean): void;
}

let contextMenuOff = false;
/** From the first sequence on, a right click opens no menu anywhere, so it can be recorded. */
function switchContextMenuOff(): void {
  if (contextMenuOff) return;
  contextMenuOff = true;
  window.addEventListener('contextmenu', (e) => e.preventDefault());
}

function onButtonElement(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  return target instanceof SVGElement || target.closest('button') !== null;
}

function toRecorded(e: Event): RecordedEvent | undefined {
  if (e.type === 'keydown' || e.type === 'keyup') {
    const k = e as KeyboardEvent;
    return { kind: 'key', down: e.type === 'keydown', code: k.code, key: k.key, repeat: k.repeat, timeStamp: e.timeStamp };
  }
  const m = e as MouseEvent;
  return { kind: 'button', down: e.type === 'mousedown', button: m.button, timeStamp: e.timeStamp, onButtonElement: onButtonElement(e.target) };
}

/** React keys from the action ids, so cells keep their state when actions are inserted before them. */
function uniqueKeys(actions: readonly MacroAction[]): string[] {
  const seen = new Set<string>();
  return actions.map((a, i) => {
    const id = String(a.id);
    const key = seen.has(id) ? `${id}#${i}` : id;
    seen.add(key);
    return key;
  });
}

const RECORDED_TYPES = ['keydown', 'keyup', 'mousedown', 'mouseup'] as const;

/** Listens on the whole document while `timing` is set; every event's default action is prevented. */
function useRecorder(timing: RecorderTiming | undefined, take: (ev: RecordedEvent) => void) {
  const takeRef = useRef(take);
  takeRef.current = take;
  useEffect(() => {
    if (!timing) return undefined;
    const listener = (e: Event) => {
      e.preventDefault();
      const ev = toRecorded(e);
      if (ev && isRecordable(ev)) takeRef.current(ev);
    };
    for (const type of RECORDED_TYPES) document.addEventListener(type, listener, true);
    return () => {
      for (const type of RECORDED_TYPES) document.removeEventListener(type, listener, true);
    };
  }, [timing]);
}

export function MacroActionSequence({ actions, delay, useDelay, onChange, onRecord }: MacroActionSequenceProps) {
  const { t } = useAppTranslation('');
  const [timing, setTiming] = useState<RecorderTiming | undefined>();
  const [hover, setHover] = useState(-1);
  // The list as last handed on: events that come before the next render build on it.
  const latest = useRef(actions);
  latest.current = actions;
  const lastTime = useRef(0);

  useEffect(switchContextMenuOff, []);
  const itemKeys = uniqueKeys(actions);
  useRecorder(timing, (ev) => {
    const next = recordEvent(latest.current, ev, { ...timing!, lastTime: lastTime.current }, newActionId);
    // A key the mouse cannot play is told once, on its press, and leaves the list as it was.
    if (next.refused) {
      if (ev.kind === 'key' && ev.down) showEditorNotice(t('macroKeyNoUsage'), 'error');
      return;
    }
    lastTime.current = next.lastTime;
    latest.current = next.actions;
    onChange(next.actions);
  });

  const start = (timeStamp: number) => {
    lastTime.current = timeStamp;
    setTiming({ lastTime: timeStamp, useDelay, delay });
    onRecord(true);
  };
  const stop = () => {
    setTiming(undefined);
    onRecord(false);
  };
  const update = (next: MacroAction[]) => {
    latest.current = next;
    onChange(next);
  };
  const insertAt = (i: number, request: InsertRequest) => {
    const list = [...latest.current];
    list.splice(i, 0, newInsertedAction(request, newActionId));
    update(list);
  };

  return (
    <div className="macro-sequence" data-testid="macro-sequence">
      <div className="macro-sequence-row">
        {actions.length === 0 ? (
          <ActionInsertMenu onInsert={(r) => insertAt(0, r)} />
        ) : (
          actions.map((action, index) => (
            <MacroActionItem
              key={itemKeys[index]}
              index={index}
              action={action}
              actions={actions}
              hoverAction={hover}
              setHoverAction={setHover}
              insertAction={insertAt}
              removeAction={(i) => update(latest.current.filter((_, j) => j !== i))}
              changeAction={(i, a) => update(latest.current.map((x, j) => (j === i ? a : x)))}
              onChange={update}
            />
          ))
        )}
        <div className="macro-record-box">
          {timing ? (
            <button type="button" className="macro-stop-record error-btn macro-record-btn" onClick={stop} data-testid="macro-record">
              <StopIcon size={20} />
              {t('stopRecording')}
            </button>
          ) : (
            <button
              type="button"
              className="macro-start-record primary-btn macro-record-btn"
              onClick={(e) => start(e.timeStamp)}
              data-testid="macro-record"
            >
              <PlayIcon size={20} />
              {actions.length === 0 ? t('startRecording') : t('continueRecording')}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

export interface MacroActionItemProps {
  index: number;
  action: MacroAction;
  actions: MacroAction[];
  hoverAction: number;
  setHoverAction(i: number): void;
  insertAction(i: number, request: InsertRequest): void;
  removeAction(i: number): void;
  changeAction(i: number, action: MacroAction): void;
  onChange(actions: MacroAction[]): void;
}

/** One action's cell with the insert menus on either side and the remove button. */
export function MacroActionItem({ index, action, hoverAction, setHoverAction, insertAction, removeAction, changeAction }: MacroActionItemProps) {
  const change = (a: MacroAction) => changeAction(index, a);
  const cells: Record<number, ReactElement> = {
    1: <KeyActionCell action={action} onChange={change} />,
    2: <DelayActionCell action={action} onChange={change} />,
    3: <MouseButtonActionCell action={action} onChange={change} />,
    6: <MouseMoveActionCell action={action} onChange={change} />,
  };
  return (
    <div
      className="macro-action"
      data-hovered={hoverAction === index ? true : undefined}
      data-testid="macro-action"
      data-action-type={action.type}
      onMouseEnter={() => setHoverAction(index)}
      onMouseLeave={() => setHoverAction(-1)}
    >
      <div className="add-action add-action-before">
        <ActionInsertMenu onInsert={(r) => insertAction(index, r)} />
      </div>
      <div className="macro-action-cell">
        {cells[action.type] ?? null}
        <button type="button" className="add-action macro-action-remove" aria-label="remove" onClick={() => removeAction(index)} data-testid="macro-action-remove">
          <CrossIcon size={12} strokeWidth={3} />
        </button>
      </div>
      <div className="add-action add-action-after">
        <ActionInsertMenu onInsert={(r) => insertAction(index + 1, r)} />
      </div>
    </div>
  );
}
