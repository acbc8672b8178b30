// The combination-key tool: Ctrl, Shift, Alt and Win toggles and one primary key, saved as a
// keyboard-key record on the selected button. It follows the selection and the key table.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { Button } from '@mantine/core';
import { useMouseContext, useMouseStore } from '../state';
import { isMac } from '../platform';
import { combinationOfRecord, combinationPreview, DEFAULT_PRIMARY_KEY, modifierLabels, NO_MODIFIERS, primaryKeyOfPress, type Modifiers } from './combinationKey';
import { LEFT_BUTTON } from './keyAssign';
import { BinIcon } from './keyIcons';
import { useKeysTranslation } from './keyText';
import { saveCombinationKey } from './keyToolOps';
import './key-tools.css';

const ORDER = ['ctrl', 'shift', 'alt', 'win'] as const;

export function CombinationKeyTab() {
  const { t } = useKeysTranslation();
  const store = useMouseStore();
  const selKeyIndex = useMouseContext((s) => s.selKeyIndex);
  const mouseKeys = useMouseContext((s) => s.mouseKeys);
  const [mac] = useState(isMac);
  const [mods, setMods] = useState<Modifiers>({ ...NO_MODIFIERS });
  const [key, setKey] = useState(DEFAULT_PRIMARY_KEY);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    const loaded = combinationOfRecord(mouseKeys?.find((k) => k.index === selKeyIndex));
    setMods(loaded.mods);
    setKey(loaded.key);
  }, [selKeyIndex, mouseKeys]);

  const noSelection = selKeyIndex < 0;
  const labels = modifierLabels(mac);
  const preview = combinationPreview(mods, key, mac);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    const next = primaryKeyOfPress(event.key);
    if (next !== undefined) setKey(next);
  };
  const clear = () => {
    setMods({ ...NO_MODIFIERS });
    setKey(DEFAULT_PRIMARY_KEY);
  };
  const save = async () => {
    if (!store || busy) return;
    setBusy(true);
    try {
      await saveCombinationKey(() => store.getState(), mods, key, mac);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="key-tool" data-testid="combination-key-tab">
      <div className="key-tool-tip key-tool-tip-spaced">{t('combinationKeyTip')}</div>
      <div className="combo-toggles">
        {ORDER.map((m) => (
          <button
            key={m}
            type="button"
            className="combo-toggle"
            aria-pressed={mods[m]}
            data-on={mods[m] || undefined}
            disabled={noSelection}
            onClick={() => setMods((s) => ({ ...s, [m]: !s[m] }))}
          >
            {labels[m]}
          </button>
        ))}
      </div>
      <label className="combo-key-label" htmlFor="combo-primary-key">
        {t('primarykey')}
      </label>
      <input
        id="combo-primary-key"
        className="combo-box combo-key-box"
        value={key}
        readOnly
        spellCheck={false}
        disabled={noSelection}
        onKeyDown={onKeyDown}
      />
      <div className="combo-preview-row">
        <input className="combo-box combo-preview" aria-label="preview" value={preview} readOnly disabled={noSelection} />
        <button type="button" className="combo-clear" aria-label="clear" disabled={noSelection} onClick={clear}>
          <BinIcon size={16} />
        </button>
      </div>
      <Button fullWidth className="primary-btn combo-save" disabled={noSelection || selKeyIndex === LEFT_BUTTON} loading={busy} onClick={() => void save()}>
        {t('save')}
      </Button>
    </div>
  );
}
