// The macro library: the user's macros (fire-key macros hidden), bound to the selected button
// by a click or to any button by a drag onto its callout, edited in the overlay or deleted.
import { useState, type DragEvent } from 'react';
import type { Macro } from '../device/types';
import { macrosOnMouse, useAppTranslation, useMouseContext, useMouseStore, useUserText } from '../state';
import { MacroEditOverlay } from './MacroEditOverlay';
import { DeleteIcon, EditIcon } from './MacroIcons';
import { libraryRows, macroDragPayload } from './macro-logic';
import { showEditorNotice, showMacroInfo, showMacroRefusal } from './keyNotices';
import { assignMacroToKey, readerOf, removeMacro, saveEditedMacro } from './macro-ops';
import './macro-styles.css';

function MacroRow({ macro, index, onMouse, onEdit }: { macro: Macro; index: number; onMouse: boolean; onEdit(): void }) {
  const store = useMouseStore();
  const { t } = useAppTranslation('');
  const shown = useUserText()(macro.name);
  const read = () => readerOf(store!)();
  const click = () => {
    if (!store) return;
    assignMacroToKey(read, index)
      .then((r) => r === 'leftButton' && showMacroInfo(t('leftBtnNoChange')))
      .catch((e) => console.error('binding the macro failed:', e));
  };
  const dragStart = (e: DragEvent) => e.dataTransfer.setData('keyCode', macroDragPayload(macro, index));
  const remove = (e: React.MouseEvent) => {
    e.stopPropagation();
    if (!store) return;
    removeMacro(read, index)
      .then((sent) => sent || showMacroRefusal(t('setFail'), t('maxLimit')))
      .catch((err) => console.error('removing the macro failed:', err));
  };
  const edit = (e: React.MouseEvent) => {
    e.stopPropagation();
    onEdit();
  };
  return (
    <div
      className="macro-row"
      data-active={macro.active ? true : undefined}
      data-unsent={onMouse ? undefined : true}
      data-testid="macro-row"
      draggable
      onDragStart={dragStart}
      onClick={click}
      title={shown}
    >
      <span className="macro-row-name">{shown}</span>
      {!onMouse && (
        <span className="macro-row-unsent" title={t('macroNotOnMouse')} aria-label={t('macroNotOnMouse')} data-testid="macro-unsent">
          !
        </span>
      )}
      <button type="button" className="macro-row-icon" aria-label={t('edit')} data-testid="macro-edit" onClick={edit}>
        <EditIcon size={20} />
      </button>
      <button type="button" className="macro-row-icon" aria-label={t('delete')} data-testid="macro-delete" onClick={remove}>
        <DeleteIcon size={20} />
      </button>
    </div>
  );
}

/** A copy for the editor; a stored macro without an actions list opens with none. */
function editableCopy(macro: Macro): Macro {
  const copy = structuredClone(macro);
  return { ...copy, name: String(copy.name ?? ''), actions: Array.isArray(copy.actions) ? copy.actions : [] };
}

export interface MacroLibraryProps {
  /** the assignment panel's search keyword */
  keyword?: string;
}

export function MacroLibrary({ keyword = '' }: MacroLibraryProps) {
  const store = useMouseStore();
  const { t } = useAppTranslation('');
  const list = useMouseContext((s) => s.macro.macroList);
  const isFireKeyMacro = useMouseContext((s) => s.macro.isFireKeyMacro);
  useMouseContext((s) => s.t); // the fire-key test follows the language
  const [editing, setEditing] = useState<{ index: number; macro: Macro } | undefined>();

  // The macro is stored first (a list storage refuses changes nothing and has its own notice);
  // the editor's notice then waits for the mouse, so a write that does not complete (an unplug,
  // a silent mouse) is told as a failure, never as a success.
  const save = async (macro: Macro): Promise<boolean> => {
    if (!store || !editing) return false;
    const sent = saveEditedMacro(readerOf(store), editing.index, macro);
    if (sent === false) {
      showMacroRefusal(t('saveFail'), t('maxLimit'));
      return false;
    }
    if (sent === 'notStored') {
      showEditorNotice(t('saveChangesFail'), 'error');
      return false;
    }
    setEditing({ index: editing.index, macro });
    const written = await sent.catch((e: unknown) => {
      console.error('sending the edited macro failed:', e);
      return false;
    });
    if (!written) showMacroRefusal(t('saveFail'), t('macroWriteFail'));
    return written;
  };
  const heldImage = useMouseContext((s) => s.macro.heldImage);
  const onMouse = macrosOnMouse(list, heldImage);

  return (
    <div className="macro-library hover-scrollbar" data-testid="macro-library">
      {libraryRows(list, keyword, isFireKeyMacro).map(({ macro, index }) => (
        <MacroRow key={index} macro={macro} index={index} onMouse={onMouse[index]} onEdit={() => setEditing({ index, macro: editableCopy(macro) })} />
      ))}
      {editing && (
        <MacroEditOverlay
          macro={editing.macro}
          isOpen
          onChange={save}
          onClose={() => setEditing(undefined)}
          checkName={(name) => store?.getState().macro.checkName(name) ?? false}
        />
      )}
    </div>
  );
}
