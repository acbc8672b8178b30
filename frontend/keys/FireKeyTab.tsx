// The fire-key tool: a click interval and a click count, saved as a macro of left-button
// clicks bound to the selected button.
import { useState } from 'react';
import { Button } from '@mantine/core';
import { useMouseContext, useMouseStore } from '../state';
import { boundDelayText, boundTimesText, readFireKeySettings, type FireKeySettings } from './fireKey';
import { LEFT_BUTTON } from './keyAssign';
import { useKeysTranslation } from './keyText';
import { applyFireKey } from './keyToolOps';
import './key-tools.css';

function browserStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

const NO_STORAGE: Pick<Storage, 'getItem' | 'setItem'> = {
  getItem: () => null,
  setItem: () => {
    throw new Error('local storage is not available');
  },
};

function NumberRow({ label, value, unit, onChange, name }: { label: string; value: number; unit: string; name: string; onChange(text: string): void }) {
  return (
    <div className="fire-key-row">
      <span className="fire-key-label">{label}</span>
      <div className="fire-key-input-group">
        <input className="fire-key-input" inputMode="numeric" aria-label={name} value={String(value)} onChange={(e) => onChange(e.currentTarget.value)} />
        <span className="fire-key-unit">{unit}</span>
      </div>
    </div>
  );
}

export function FireKeyTab() {
  const { t } = useKeysTranslation();
  const store = useMouseStore();
  const selKeyIndex = useMouseContext((s) => s.selKeyIndex);
  // Read once at mount; a later restore that removes the stored pair does not reach this state.
  const [settings, setSettings] = useState<FireKeySettings>(() => readFireKeySettings(browserStorage() ?? NO_STORAGE));
  const [busy, setBusy] = useState(false);
  const disabled = selKeyIndex < 0 || selKeyIndex === LEFT_BUTTON;

  const save = async () => {
    if (!store || busy) return;
    setBusy(true);
    try {
      await applyFireKey(() => store.getState(), settings, browserStorage() ?? NO_STORAGE);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="key-tool" data-testid="fire-key-tab">
      <div className="key-tool-tip key-tool-tip-spaced">{t('fireKeyTip1')}</div>
      <NumberRow
        label={t('fireKeyText1')}
        name="fireKey_delayTime"
        value={settings.delayTime}
        unit="ms"
        onChange={(text) => setSettings((s) => ({ ...s, delayTime: boundDelayText(text) }))}
      />
      <NumberRow
        label={t('fireKeyText2')}
        name="fireKey_times"
        value={settings.times}
        unit={t('fireKeyText3')}
        onChange={(text) => setSettings((s) => ({ ...s, times: boundTimesText(text) }))}
      />
      <div className="key-tool-tip key-tool-tip-spaced">{t('fireKeyTip2')}</div>
      <Button fullWidth className="primary-btn key-tool-save" disabled={disabled} loading={busy} onClick={() => void save()}>
        {t('fireKeyBtn')}
      </Button>
    </div>
  );
}
