// The macro tab of the assignment panel: a tip, Create / Export / Import, the new-macro wizard
// and the macro library.
import { useMemo, useRef, useState, type ChangeEvent } from 'react';
import type { Macro } from '../device/types';
import { useAppTranslation, useMouseContext, useMouseStore } from '../state';
import { MacroLibrary } from './MacroLibrary';
import { ExportIcon, ImportIcon, PlusIcon } from './MacroIcons';
import { NewMacroWizard } from './MacroWizard';
import { maxMacros } from './macro-logic';
import { importRefusalText, showEditorNotice, showMacroInfo, showMacroRefusal } from './keyNotices';
import { createWizardSaver, exportMacro, importMacro, readerOf } from './macro-ops';
import './macro-styles.css';

export interface MacroTabProps {
  /** the assignment panel's search keyword */
  keyword?: string;
}

export function MacroTab({ keyword = '' }: MacroTabProps) {
  const { t } = useAppTranslation('');
  const store = useMouseStore();
  const list = useMouseContext((s) => s.macro.macroList);
  const isFireKeyMacro = useMouseContext((s) => s.macro.isFireKeyMacro);
  useMouseContext((s) => s.t); // the fire-key test follows the language
  const [wizardOpen, setWizardOpen] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const read = useMemo(() => (store ? readerOf(store) : undefined), [store]);
  const wizard = useMemo(() => (read ? createWizardSaver(read) : undefined), [read]);

  const visible = list.filter((m) => !isFireKeyMacro(m)).length;
  // The mouse holds 32 macros in all, fire-key macros included.
  const full = visible >= maxMacros || list.length >= maxMacros;

  const create = () => {
    wizard?.reset();
    setWizardOpen(true);
  };
  const exportOne = () => {
    if (read) exportMacro(read).catch((e) => console.error('macro export failed:', e));
  };
  const chosen = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.currentTarget.files?.[0];
    e.currentTarget.value = '';
    if (!file || !read) return;
    const result = await importMacro(read, file);
    if (!result.ok && result.refusal === 'notStored') showMacroRefusal(t('importFail'), t('saveChangesFail'));
    else if (!result.ok) showMacroRefusal(t('importFail'), t(importRefusalText[result.refusal]));
    else if (result.mended) showMacroInfo(t('macroImportMended'));
  };
  // The list is stored first: one that storage refuses changes nothing and has its own notice.
  // The wizard's notice then waits for the mouse: a write it does not acknowledge is a failure.
  const saveWizard = async (macro: Macro): Promise<boolean> => {
    const sent = wizard?.save(macro) ?? false;
    if (sent === 'notStored') {
      showEditorNotice(t('saveChangesFail'), 'error');
      return false;
    }
    if (sent === false) {
      showMacroRefusal(t('saveFail'), t('maxLimit'));
      return false;
    }
    const written = await sent.catch((e: unknown) => {
      console.error('sending the new macro failed:', e);
      return false;
    });
    if (!written) showMacroRefusal(t('saveFail'), t('macroWriteFail'));
    return written;
  };

  return (
    <div className="macro-tab" data-testid="macro-tab">
      <div className="macro-tab-tip">{t('macroAssignTip')}</div>
      <div className="macro-tab-buttons">
        <button type="button" className="outline-btn macro-tab-btn" disabled={full} onClick={create} data-testid="macro-create">
          <PlusIcon size={16} />
          <span>{t('newMacro')}</span>
        </button>
        <button type="button" className="macro-file-btn macro-tab-btn" disabled={visible === 0} onClick={exportOne} data-testid="macro-export">
          <ExportIcon size={14} />
          <span>{t('503_export')}</span>
        </button>
        <button
          type="button"
          className="macro-file-btn macro-import-btn macro-tab-btn"
          disabled={full}
          onClick={() => fileInput.current?.click()}
          data-testid="macro-import"
        >
          <ImportIcon size={14} />
          <span>{t('502_import')}</span>
        </button>
        <input ref={fileInput} type="file" accept=".json,application/json" hidden onChange={chosen} data-testid="macro-import-file" />
      </div>
      {wizardOpen && (
        <NewMacroWizard
          onClose={() => setWizardOpen(false)}
          onSave={saveWizard}
          checkName={(name) => store?.getState().macro.checkName(name) ?? false}
        />
      )}
      <MacroLibrary keyword={keyword} />
    </div>
  );
}
