// The movement dialog (sizes and directions on both axes, and the delay) and its two-way choice.
import { useEffect, useState } from 'react';
import { Button, Modal, TextInput } from '@mantine/core';
import { useAppTranslation } from '../state';
import { maxMacroDelay, maxMoveOffset } from './macro-logic';
import { digitsBounded, moveDialogResult, moveDialogStart, type MoveDialogValues } from './macro-recorder';

export interface SegmentedChoiceProps<T extends string> {
  value: T;
  onChange(value: T): void;
  options: { value: T; label: string }[];
}

export function SegmentedChoice<T extends string>({ value, onChange, options }: SegmentedChoiceProps<T>) {
  return (
    <div className="macro-segmented" role="radiogroup">
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          className="macro-segment"
          data-chosen={o.value === value || undefined}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export interface MouseMoveDialogProps {
  isOpen: boolean;
  onClose(): void;
  onConfirm(webCode: string, delay: number): void;
  initialWebCode?: string;
  initialDelay?: number;
}

export function MouseMoveDialog({ isOpen, onClose, onConfirm, initialWebCode = '{x:1,y:1}', initialDelay }: MouseMoveDialogProps) {
  const { t } = useAppTranslation('');
  const [v, setV] = useState<MoveDialogValues>(() => moveDialogStart(initialWebCode, initialDelay));
  useEffect(() => {
    if (isOpen) setV(moveDialogStart(initialWebCode, initialDelay));
  }, [isOpen, initialWebCode, initialDelay]);
  const set = (patch: Partial<MoveDialogValues>) => setV((old) => ({ ...old, ...patch }));
  const confirm = () => {
    const { webCode, delay } = moveDialogResult(v);
    onConfirm(webCode, delay);
    onClose();
  };
  const sizeBox = (value: string, patch: (s: string) => Partial<MoveDialogValues>, testId: string) => (
    <TextInput
      className="macro-move-size"
      w={72}
      value={value}
      onChange={(e) => set(patch(digitsBounded(e.currentTarget.value, 0, maxMoveOffset)))}
      data-testid={testId}
    />
  );

  return (
    <Modal
      opened={isOpen}
      onClose={onClose}
      centered
      size="md"
      zIndex={960}
      title={t('insertMouseMove')}
      overlayProps={{ backgroundOpacity: 0.6, blur: 6, color: '#000' }}
      classNames={{ content: 'macro-move-dialog', header: 'macro-move-header', title: 'macro-move-title', body: 'macro-move-body' }}
    >
      <div className="macro-move-field">
        <label>{t('moveX')}</label>
        <div className="macro-move-inputs">
          {sizeBox(v.sizeX, (sizeX) => ({ sizeX }), 'macro-move-x')}
          <SegmentedChoice
            value={v.left ? 'left' : 'right'}
            onChange={(d) => set({ left: d === 'left' })}
            options={[
              { value: 'right', label: t('right') },
              { value: 'left', label: t('left') },
            ]}
          />
        </div>
      </div>
      <div className="macro-move-field">
        <label>{t('moveY')}</label>
        <div className="macro-move-inputs">
          {sizeBox(v.sizeY, (sizeY) => ({ sizeY }), 'macro-move-y')}
          <SegmentedChoice
            value={v.up ? 'up' : 'down'}
            onChange={(d) => set({ up: d === 'up' })}
            options={[
              { value: 'down', label: t('down') },
              { value: 'up', label: t('up') },
            ]}
          />
        </div>
      </div>
      <div className="macro-move-field">
        <label>{t('delayMs')}</label>
        <TextInput
          className="macro-move-delay"
          maw={176}
          placeholder="10"
          value={v.delay}
          onChange={(e) => set({ delay: digitsBounded(e.currentTarget.value, 1, maxMacroDelay) })}
          onBlur={() => v.delay === '' && set({ delay: '10' })}
          data-testid="macro-move-delay"
        />
      </div>
      <div className="macro-move-footer">
        <Button variant="default" className="macro-ghost-btn" onClick={onClose}>
          {t('cancel')}
        </Button>
        <Button className="primary-btn" onClick={confirm} data-testid="macro-move-confirm">
          {t('confirm')}
        </Button>
      </div>
    </Modal>
  );
}
