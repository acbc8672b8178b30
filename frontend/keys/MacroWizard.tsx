// The new-macro wizard: name, then type, then the settings bar with the action sequence.
import { useState, type KeyboardEvent } from 'react';
import { Button } from '@mantine/core';
import { cloneDeep } from 'es-toolkit';
import type { Macro } from '../device/types';
import { useAppTranslation, useMouseContext } from '../state';
import { MacroExitPrompt, MacroNameEditor, MacroOverlayFrame, MacroResetButton } from './MacroOverlayParts';
import { MacroSettingsBar } from './MacroSettingsBar';
import { isUnsetStep, maxNameLength } from './macro-logic';
import { showEditorNotice } from './keyNotices';
import { offeredMacroTypes } from './macro-types';

/** The wizard's first step: type a name, Enter takes it (an empty box is not taken). */
export function MacroNameStep({ onSumbit }: { onSumbit(name: string): void }) {
  const { t } = useAppTranslation('');
  const [text, setText] = useState('');
  const key = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && text !== '') onSumbit(text);
  };
  return (
    <div className="macro-name-step">
      <input
        className="macro-name-step-input"
        value={text}
        placeholder={t('macroName')}
        autoFocus
        data-testid="macro-name-step"
        onChange={(e) => {
          const value = e.currentTarget.value;
          if (value.length <= maxNameLength) setText(value);
        }}
        onKeyDown={key}
      />
      <div className="macro-name-step-count">{`${text.length}/${maxNameLength}`}</div>
      <div className="macro-name-step-tip">{t('pleaseEnter')}</div>
    </div>
  );
}

/** The wizard's second step: one card per macro type. */
export function MacroTypeStep({ onChange }: { onChange(type: number): void }) {
  const { t } = useAppTranslation('');
  const hasMacroType4 = useMouseContext((s) => s.hasMacroType4);
  const entries = offeredMacroTypes(hasMacroType4);
  return (
    <div className="macro-type-step">
      <div className="macro-type-step-title">{t('selectMacroType')}</div>
      <div className="macro-type-cards">
        {entries.map(({ type, Icon, caption, tip }, i) => (
          <div key={type} className="macro-type-card-column" data-edge={i === 0 || i === entries.length - 1 ? true : undefined}>
            <button
              type="button"
              className="macro-type-card"
              data-first={i === 0 ? true : undefined}
              data-testid={`macro-type-card-${type}`}
              onClick={() => onChange(type)}
            >
              <Icon size={32} />
            </button>
            <div className="macro-type-caption">{t(caption)}</div>
            <div className="macro-type-tip">{t(tip)}</div>
          </div>
        ))}
      </div>
    </div>
  );
}

export interface NewMacroWizardProps {
  onClose(): void;
  /** called with the new macro on every save; false when it was refused */
  onSave(macro: Macro): boolean | void | Promise<boolean | void>;
  checkName(name: string): boolean;
}

export function NewMacroWizard({ onClose, onSave, checkName }: NewMacroWizardProps) {
  const { t } = useAppTranslation('');
  const [macro, setMacro] = useState<Macro>({ name: '', type: -1, actions: [] });
  const [recording, setRecording] = useState(false);
  const [saved, setSaved] = useState(false);
  const [prompt, setPrompt] = useState(false);
  const ready = macro.name !== '' && macro.type !== -1;

  // A macro without a name or a type is never stored: it could not be played.
  // 'refused' keeps the wizard open: the list would not fit the mouse and the work stays.
  const save = async (): Promise<'saved' | 'incomplete' | 'refused'> => {
    if (!ready) {
      showEditorNotice(t('saveFail'), 'error');
      return 'incomplete';
    }
    if (macro.actions.some(isUnsetStep)) {
      showEditorNotice(t('macroStepUnset'), 'error');
      return 'refused';
    }
    console.log('saveMacroList', macro);
    if ((await onSave(cloneDeep(macro))) === false) return 'refused';
    setSaved(true);
    showEditorNotice(t('saveSuccess'));
    return 'saved';
  };

  const exit = () => (saved ? onClose() : setPrompt(true));

  const header = (
    <>
      <MacroNameEditor
        name={macro.name}
        onChange={(name) => setMacro((m) => ({ ...m, name }))}
        checkName={checkName}
        isDisabled={recording}
        visibility={ready ? 'visible' : 'hidden'}
      />
      <div className="macro-header-buttons">
        {ready && (
          <>
            <Button variant="outline" className="macro-header-btn macro-save-btn" disabled={recording} onClick={() => void save()} data-testid="macro-save">
              {t('save')}
            </Button>
            <MacroResetButton
              dark
              disabled={recording}
              onReset={() => {
                setMacro((m) => ({ ...m, actions: [] }));
                showEditorNotice(t('haveReset'));
              }}
            />
          </>
        )}
        <Button
          variant="outline"
          className="macro-header-btn macro-exit-btn macro-exit-primary"
          disabled={recording}
          onClick={exit}
          data-testid="macro-exit"
        >
          {t('exitMacro')}
        </Button>
      </div>
    </>
  );

  let body;
  if (macro.name === '') body = <MacroNameStep onSumbit={(name) => setMacro((m) => ({ ...m, name }))} />;
  else if (macro.type === -1) body = <MacroTypeStep onChange={(type) => setMacro((m) => ({ ...m, type }))} />;
  else body = <MacroSettingsBar macro={macro} onChange={setMacro} onRecord={setRecording} />;

  return (
    <MacroOverlayFrame header={header} testId="macro-wizard" onEscape={recording || prompt ? undefined : exit}>
      {body}
      <MacroExitPrompt
        opened={prompt}
        size="lg"
        onSaveExit={async () => {
          setPrompt(false);
          if ((await save()) !== 'refused') onClose();
        }}
        onDirectExit={() => {
          setPrompt(false);
          onClose();
        }}
        onCancel={() => setPrompt(false)}
      />
    </MacroOverlayFrame>
  );
}
