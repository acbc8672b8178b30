// The performance tab: lighting effect, polling rate and wheel direction, each in a card. Every
// choice shows at once and goes through one serialised write that re-reads the mouse's DPI
// fields, merges the change into the latest record, stores it and writes the whole block.
import { useEffect, useRef, useState } from 'react';
import { Radio } from '@mantine/core';
import { ConnectModes, type MouseConfig } from '../device/types';
import { createSerialQueue, writeConfigChange as writeChange } from './configWrite';
import { ChevronDownIcon } from './icons';
import { useMouseState, useReadMouseState, useSettingsTranslation, type ReadMouseState } from './mouseState';
import { SettingCard } from './SettingCard';
import './settings.css';

/** The lighting effects the panel offers, by translation key. */
export const lightEffectOptions = [
  { value: 0, key: 'wave' },
  { value: 1, key: 'neonLight' },
  { value: 2, key: 'touringFlash' },
  { value: 3, key: 'yoyoBall' },
  { value: 4, key: 'unidirectionalFlashing' },
  { value: 5, key: 'circularBreathing' },
  { value: 6, key: 'turnOffTheLight' },
] as const;

/** Polling rates; the label is shown as it stands, the value is the rate's index. */
export const reportRateOptions = [
  { label: '125', value: 0 },
  { label: '250', value: 1 },
  { label: '500', value: 2 },
  { label: '1000', value: 3 },
] as const;

export const wheelDirectionOptions = [
  { value: 0, key: 'forwardDirection' },
  { value: 1, key: 'reverseDirection' },
] as const;

// One queue for the page: a choice made while an earlier one is on the wire waits for it and
// then merges from the state that write left.
const enqueue = createSerialQueue();

/** One change, read-merge-store-write, against the state of the moment it runs. */
function runConfigChange(read: ReadMouseState, change: Partial<MouseConfig>): Promise<void> {
  return writeChange<MouseConfig>(
    {
      snapshot: () => {
        const s = read();
        return { mouse: s.connectedMouse, record: s.mouseConfigInfo, profile: s.profileIndex };
      },
      store: (record) => {
        const now = read();
        now.setMouseConfigInfo(record);
        now.profile.updateMouseConfig(now.profileIndex, record);
      },
    },
    change,
  );
}

/**
 * Writes one change to the mouse's configuration; completes when the write's reply was taken or
 * its wait ran out. Each call runs after the writes queued before it and merges from the state
 * they left.
 */
export function writeConfigChange(read: ReadMouseState, change: Partial<MouseConfig>): Promise<void> {
  return enqueue(() => runConfigChange(read, change));
}

/** The lighting choice: the lighting command (not awaited) goes out before the read and write. */
function chooseEffect(read: ReadMouseState, value: number): Promise<void> {
  return enqueue(() => {
    void read().connectedMouse?.setLightMode(value);
    return runConfigChange(read, { lighting_effect: value });
  });
}

/**
 * A choice's write runs in the background; the fallback write of a failed change is not caught
 * on its way, so its failure ends here, in the console, instead of as an unhandled rejection.
 */
function inBackground(write: Promise<void>): void {
  write.catch((error: unknown) => console.error('配置更新失败:', error));
}

/** What the panel shows: the effect, the polling-rate index and the wheel direction. */
export interface Shown {
  effect: number;
  rate: number;
  direction: number;
}

/** The panel's shown values taken from a configuration record. */
export function applyConfigRecord(record: MouseConfig): Shown {
  return { effect: record.lighting_effect, rate: record.report_rate, direction: record.scroll_flag };
}

/** The panel's shown values, following the record and the reported polling rate. */
function useShownValues() {
  const mouseConfigInfo = useMouseState((s) => s.mouseConfigInfo);
  const mouseReportRate = useMouseState((s) => s.mouseReportRate);
  const [shown, setShown] = useState<Shown>({ effect: 0, rate: 3, direction: 0 });
  useEffect(() => {
    if (!mouseConfigInfo) return;
    setShown(applyConfigRecord(mouseConfigInfo));
    console.log('updateMouseConfig', mouseConfigInfo);
  }, [mouseConfigInfo]);
  useEffect(() => {
    setShown((s) => ({ ...s, rate: mouseReportRate }));
  }, [mouseReportRate]);
  return [shown, setShown] as const;
}

function EffectMenu({ effect, onChoose }: { effect: number; onChoose(value: number): void }) {
  const { t } = useSettingsTranslation();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (event: PointerEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', close);
    return () => document.removeEventListener('pointerdown', close);
  }, [open]);
  const current = lightEffectOptions.find((o) => o.value === effect);
  return (
    <div className="effect-menu" ref={box}>
      <button
        type="button"
        className="effect-menu-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span>{t(current?.key ?? 'wave')}</span>
        <ChevronDownIcon className="effect-menu-chevron" />
      </button>
      <ul className="effect-menu-list" role="listbox" data-open={open || undefined} aria-hidden={!open}>
        {lightEffectOptions.map((o) => (
          <li key={o.value} role="option" aria-selected={o.value === effect}>
            <button
              type="button"
              tabIndex={open ? 0 : -1}
              className="effect-menu-item"
              data-selected={o.value === effect || undefined}
              onClick={() => {
                setOpen(false);
                onChoose(o.value);
              }}
            >
              {t(o.key)}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function PollingRateRadios({ rate, onChoose }: { rate: number; onChoose(value: number): void }) {
  const connectMode = useMouseState((s) => s.connectMode);
  if (connectMode === ConnectModes.Wired) {
    // On the cable the mouse runs at 1000 Hz only: one radio, shown chosen, that writes nothing.
    return (
      <Radio.Group value="wired">
        <div className="setting-radio-row">
          <Radio value="wired" label="1000" />
        </div>
      </Radio.Group>
    );
  }
  return (
    <Radio.Group value={String(rate)} onChange={(v) => onChoose(Number.parseInt(v, 10))}>
      <div className="setting-radio-row">
        {reportRateOptions.map((o) => (
          <Radio key={o.value} value={String(o.value)} label={o.label} />
        ))}
      </div>
    </Radio.Group>
  );
}

export function PerformancePanel() {
  const { t } = useSettingsTranslation();
  const read = useReadMouseState();
  const [shown, setShown] = useShownValues();

  const onEffect = (value: number) => {
    setShown((s) => ({ ...s, effect: value }));
    inBackground(chooseEffect(read, value));
  };
  const onRate = (value: number) => {
    setShown((s) => ({ ...s, rate: value }));
    inBackground(writeConfigChange(read, { report_rate: value }));
  };
  const onDirection = (value: number) => {
    setShown((s) => ({ ...s, direction: value }));
    inBackground(writeConfigChange(read, { scroll_flag: value }));
  };

  return (
    <div className="performance-panel">
      <div className="performance-column">
        <SettingCard title={t('lightSetting')} description={t('lightSettingTip')}>
          <EffectMenu effect={shown.effect} onChoose={onEffect} />
        </SettingCard>
        <SettingCard title={`${t('pollingRateSetting')}（Hz）`} description={t('pollingTip')}>
          <PollingRateRadios rate={shown.rate} onChoose={onRate} />
        </SettingCard>
      </div>
      <div className="performance-column">
        <SettingCard title={t('rollerDirection')} description={t('rollerDirectionTip')}>
          <Radio.Group value={String(shown.direction)} onChange={(v) => onDirection(Number.parseInt(v, 10))}>
            <div className="setting-radio-row">
              {wheelDirectionOptions.map((o) => (
                <Radio key={o.value} value={String(o.value)} label={t(o.key)} />
              ))}
            </div>
          </Radio.Group>
        </SettingCard>
      </div>
    </div>
  );
}
