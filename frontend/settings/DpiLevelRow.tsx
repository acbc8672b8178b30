// The row of DPI levels: a radio per level in the level's colour, "Current DPI" above the
// selected one, and a number box per level (editable only on the selected level). It holds no
// page state: it shows what the page gives it (a box keeps only the text being typed) and
// reports the user's input back.
import { useEffect, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { NumberInput, Radio } from '@mantine/core';
import type { DpiLevel, DpiRange } from './dpiLogic';

export interface DpiLevelRowProps {
  dpiGroups: DpiLevel[] | null | undefined;
  selectedDpi: number;
  curDpiEditValue: number;
  dpiConfig: DpiRange;
  /** the chosen radio's value as text */
  onRadioChange(value: string): void;
  /** a number typed into the box of level `index` */
  onInputValueChanging(value: number, index: number): void;
  /** Enter released or focus left: commit `curDpiEditValue` */
  onInputValueChange(value: number): void;
  /** shown instead of the row when there are no levels */
  emptyText?: string;
  /** caption above the selected level */
  currentDpiText: string;
}

/** One level's column: caption line, radio, box. */
function LevelColumn(props: DpiLevelRowProps & { group: DpiLevel; index: number }) {
  const { group, index, selectedDpi, curDpiEditValue, dpiConfig } = props;
  const selected = group.key === String(selectedDpi);
  const shown = selected ? curDpiEditValue : group.dpiValue;
  // The box's text while the user types. An emptied box is no number, so the page keeps its
  // value; without this the box would stay empty after the commit, since the value it is given
  // did not change. The text follows the given value whenever that changes or is committed.
  const [text, setText] = useState<number | string>(shown);
  useEffect(() => setText(shown), [shown]);
  const commit = () => {
    setText(shown);
    props.onInputValueChange(curDpiEditValue);
  };
  const onKeyUp = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') commit();
  };
  return (
    <div className="dpi-level" data-selected={selected || undefined} style={{ '--dpi-color': group.dpiColor } as CSSProperties}>
      <div className="dpi-level-caption" style={{ color: group.dpiColor }}>
        {selected ? props.currentDpiText : ''}
      </div>
      <Radio
        value={String(index)}
        aria-label={`DPI ${index + 1}`}
        color={group.dpiColor}
      />
      <div
        className="dpi-level-box"
        style={{ background: group.dpiBgColor, borderColor: selected ? group.dpiColor : 'transparent' }}
      >
        <NumberInput
          variant="unstyled"
          hideControls
          allowDecimal={false}
          allowNegative={false}
          clampBehavior="none"
          min={dpiConfig.min}
          max={dpiConfig.max}
          step={dpiConfig.dpi_step}
          readOnly={!selected}
          value={text}
          onChange={(value) => {
            setText(value);
            props.onInputValueChanging(typeof value === 'number' ? value : Number.NaN, index);
          }}
          onKeyUp={onKeyUp}
          onBlur={commit}
          aria-label={`DPI ${index + 1} value`}
          styles={{
            input: {
              textAlign: 'center',
              color: group.dpiColor,
              fontWeight: selected ? 700 : 400,
              fontSize: 16,
              cursor: selected ? 'text' : 'default',
            },
          }}
        />
      </div>
    </div>
  );
}

export function DpiLevelRow(props: DpiLevelRowProps) {
  const groups = props.dpiGroups ?? [];
  if (groups.length === 0) return <div className="dpi-empty">{props.emptyText ?? 'No DPI groups available.'}</div>;
  return (
    <Radio.Group value={String(props.selectedDpi)} onChange={props.onRadioChange}>
      <div className="dpi-level-row">
        {groups.map((group, index) => (
          <LevelColumn key={group.key} {...props} group={group} index={index} />
        ))}
      </div>
    </Radio.Group>
  );
}
