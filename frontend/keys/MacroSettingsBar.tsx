// The settings bar of both editors: the macro type, the repeat count and the standard delay,
// over the action sequence.
import { useState } from 'react';
import { Checkbox, TextInput, Tooltip } from '@mantine/core';
import type { Macro } from '../device/types';
import { useAppTranslation, useMouseContext } from '../state';
import { MacroActionSequence } from './MacroActionSequence';
import { defaultMacroDelay } from './macro-logic';
import { cycleValue, standardDelayValue } from './macro-recorder';
import { offeredMacroTypes } from './macro-types';

export interface MacroSettingsBarProps {
  macro: Macro;
  onChange(macro: Macro): void;
  onRecord(recording: boolean): void;
}

export function MacroSettingsBar({ macro, onChange, onRecord }: MacroSettingsBarProps) {
  const { t } = useAppTranslation('');
  const hasMacroType4 = useMouseContext((s) => s.hasMacroType4);
  const [delay, setDelay] = useState(defaultMacroDelay);
  const [useDelay, setUseDelay] = useState(true);
  const [cycleText, setCycleText] = useState(String(macro.cycle || 1));
  const [recording, setRecording] = useState(false);

  const record = (on: boolean) => {
    setRecording(on);
    onRecord(on);
  };
  const changeCycle = (text: string) => {
    const cycle = cycleValue(text);
    setCycleText(String(cycle));
    onChange({ ...macro, cycle });
  };

  return (
    <div className="macro-settings">
      <div className="macro-settings-row">
        <div className="macro-settings-left">
          <span className={recording ? 'macro-muted' : undefined}>{t('createType')}</span>
          {offeredMacroTypes(hasMacroType4).map(({ type, Icon, barTip }) => (
            <Tooltip key={type} label={t(barTip)} zIndex={950}>
              <button
                type="button"
                className="macro-type-btn"
                data-selected={macro.type === type ? true : undefined}
                data-disabled={recording ? true : undefined}
                aria-label={t(barTip)}
                data-testid={`macro-type-${type}`}
                onClick={() => !recording && onChange({ ...macro, type })}
              >
                <Icon size={24} />
              </button>
            </Tooltip>
          ))}
          {macro.type === 0 && (
            <span className={recording ? 'macro-cycle macro-muted' : 'macro-cycle'}>
              <span>{t('cyclicRepetition')}</span>
              <TextInput
                size="xs"
                w={50}
                maxLength={3}
                value={cycleText}
                disabled={recording}
                onChange={(e) => changeCycle(e.currentTarget.value)}
                aria-label={t('cyclicRepetition')}
                data-testid="macro-cycle"
              />
              <span>{t('fireKeyText3')}</span>
            </span>
          )}
        </div>
        <div className="macro-settings-right">
          <Checkbox
            checked={useDelay}
            disabled={recording}
            onChange={(e) => setUseDelay(e.currentTarget.checked)}
            aria-label={t('standardDelay')}
            data-testid="macro-use-delay"
          />
          <span>{t('standardDelay')}</span>
          {useDelay ? (
            <TextInput
              size="xs"
              w={70}
              maxLength={5}
              value={String(delay)}
              onChange={(e) => setDelay(standardDelayValue(e.currentTarget.value))}
              aria-label={t('standardDelay')}
              data-testid="macro-standard-delay"
            />
          ) : (
            <span>50</span>
          )}
          <span>ms</span>
        </div>
      </div>
      <MacroActionSequence
        actions={macro.actions}
        delay={delay}
        useDelay={useDelay}
        onChange={(actions) => onChange({ ...macro, actions })}
        onRecord={record}
      />
    </div>
  );
}
