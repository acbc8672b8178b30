// The full-window editor of a macro of the library: a working copy with Save, Reset and Exit.
import { useState } from 'react';
import { Button } from '@mantine/core';
import { cloneDeep } from 'es-toolkit';
import type { Macro } from '../device/types';
import { useAppTranslation } from '../state';
import { MacroExitPrompt, MacroNameEditor, MacroOverlayFrame, MacroResetButton } from './MacroOverlayParts';
import { MacroSettingsBar } from './MacroSettingsBar';
import { showEditorNotice } from './keyNotices';
import { isUnsetStep } from './macro-logic';

export interface MacroEditOverlayProps {
  macro: Macro;
  /** called with the working copy on every save; false (or a promise of it) when it was refused */
  onChange(macro: Macro): boolean | void | Promise<boolean | void>;
  isOpen: boolean;
  onClose(): void;
  checkName(name: string): boolean;
}

export function MacroEditOverlay({ macro, onChange, isOpen, onClose, checkName }: MacroEditOverlayProps) {
  const { t } = useAppTranslation('');
  const [work, setWork] = useState<Macro>(() => cloneDeep(macro));
  const [recording, setRecording] = useState(false);
  const [saved, setSaved] = useState(false);
  const [prompt, setPrompt] = useState(false);
  if (!isOpen) return null;

  const save = async (): Promise<boolean> => {
    // A key or button step left without its key or button would play as nothing or as a left click.
    if (work.actions.some(isUnsetStep)) {
      showEditorNotice(t('macroStepUnset'), 'error');
      return false;
    }
    const accepted = (await onChange(cloneDeep(work))) !== false;
    if (accepted) {
      setSaved(true);
      showEditorNotice(t('saveSuccess'));
    }
    return accepted;
  };
  const exit = () => (saved ? onClose() : setPrompt(true));
  const reset = () => {
    setWork((w) => ({ ...w, actions: [] }));
    showEditorNotice(t('haveReset'));
  };

  const header = (
    <>
      <MacroNameEditor name={work.name} onChange={(name) => setWork((w) => ({ ...w, name }))} checkName={checkName} isDisabled={recording} />
      <div className="macro-header-buttons">
        <Button variant="outline" className="macro-header-btn macro-save-btn" disabled={recording} onClick={() => void save()} data-testid="macro-save">
          {t('save')}
        </Button>
        <MacroResetButton disabled={recording} onReset={reset} />
        <Button variant="outline" className="macro-header-btn macro-exit-btn" disabled={recording} onClick={exit} data-testid="macro-exit">
          {t('exitMacro')}
        </Button>
      </div>
    </>
  );

  return (
    <MacroOverlayFrame header={header} testId="macro-edit-overlay" onEscape={recording || prompt ? undefined : exit}>
      <MacroSettingsBar macro={work} onChange={setWork} onRecord={setRecording} />
      <MacroExitPrompt
        opened={prompt}
        size="sm"
        onSaveExit={async () => {
          setPrompt(false);
          if (await save()) onClose();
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
