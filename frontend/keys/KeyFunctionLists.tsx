// The three searchable lists of assignable functions (system functions, keyboard keys,
// instructions). They share one body and differ in their groups, tip, matching and names.
import { useMemo, useState, type DragEvent } from 'react';
import { ActionIcon, Collapse } from '@mantine/core';
import type { KeyEntry, KeyGroup, TranslateFn } from '../model/types';
import { getCommandKeyGroups, getKeyboardKeyGroups, getSystemKeyGroups } from '../model';
import { useMouseStore } from '../state';
import { containsWord, filterKeyGroups, keyDragText, KEY_DRAG_TYPE, LEFT_BUTTON, withKeyFunction, type FilteredKeyEntry } from './keyAssign';
import { ChevronIcon } from './keyIcons';
import { haveSetText, showKeyNotice } from './keyNotices';
import { useKeysTranslation } from './keyText';
import { queueKeyTable } from './keyWrites';
import './key-lists.css';

/** What sets one list of the family apart. */
export interface KeyListFamily {
  id: 'system' | 'keyboard' | 'command';
  tip: string;
  loadGroups(): KeyGroup[];
  entryMatches(entry: KeyEntry, word: string, t: TranslateFn): boolean;
  /** the name written to the record and put in the drag data */
  keyNameOf(entry: KeyEntry, t: TranslateFn): string;
  /** the entry's shown text */
  label(entry: KeyEntry, t: TranslateFn): string;
}

const translated = (entry: KeyEntry, word: string, t: TranslateFn) =>
  containsWord(t(entry.name), word) || (!!entry.desc && containsWord(t(entry.desc), word));

export const SYSTEM_FAMILY: KeyListFamily = {
  id: 'system',
  tip: 'systemAssignTip',
  loadGroups: () => getSystemKeyGroups(),
  entryMatches: translated,
  keyNameOf: (entry, t) => t(entry.name),
  label: (entry, t) => t(entry.name),
};

export const KEYBOARD_FAMILY: KeyListFamily = {
  id: 'keyboard',
  tip: 'keyAssignTip',
  loadGroups: () => getKeyboardKeyGroups(),
  entryMatches: (entry, word) => containsWord(entry.name, word) || containsWord(entry.desc, word),
  keyNameOf: (entry) => entry.name,
  label: (entry) => entry.name,
};

export const COMMAND_FAMILY: KeyListFamily = {
  id: 'command',
  tip: 'orderAssignTip',
  loadGroups: () => getCommandKeyGroups(),
  entryMatches: translated,
  keyNameOf: (entry) => entry.name,
  label: (entry, t) => t(entry.name),
};

/** The filtered view of a family's groups for a keyword. */
export function filterFamily(family: KeyListFamily, groups: readonly KeyGroup[], keyword: string, t: TranslateFn) {
  return filterKeyGroups(
    groups,
    keyword,
    (group, word) => containsWord(t(group.name), word),
    (entry, word) => family.entryMatches(entry, word, t),
  );
}

export interface CommandKeyRowProps {
  keycode: FilteredKeyEntry;
  isSelected: boolean;
  onClick(): void;
  /** kept for callers; the row always lays out from the left */
  textAlign?: 'left' | 'center' | 'right';
  onDragStart?(event: DragEvent<HTMLDivElement>): void;
}

/** An instruction: its name in a fixed column, its description beside it. */
export function CommandKeyRow({ keycode, isSelected, onClick, onDragStart }: CommandKeyRowProps) {
  const { t } = useKeysTranslation();
  return (
    <div className="key-entry" data-selected={isSelected || undefined} draggable onDragStart={onDragStart} onClick={onClick}>
      <div className="key-command-row">
        <span className="key-command-name">{t(keycode.name)}</span>
        {keycode.desc && <span className="key-command-desc">{t(keycode.desc)}</span>}
      </div>
    </div>
  );
}

function KeyFunctionList({ family, keyword = '' }: { family: KeyListFamily; keyword?: string }) {
  const { t, lang } = useKeysTranslation();
  const store = useMouseStore();
  // Taken once at mount, so the platform's groups stay for the list's life; `show` lives here.
  const [groups, setGroups] = useState<KeyGroup[]>(() => family.loadGroups());
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const view = useMemo(() => filterFamily(family, groups, keyword, t), [family, groups, keyword, t, lang]);

  const toggle = (groupIndex: number) =>
    setGroups((all) => all.map((group, i) => (i === groupIndex ? { ...group, show: !group.show } : group)));

  const assign = (groupIndex: number, keyIndex: number) => {
    const entry = groups[groupIndex]?.keycodes[keyIndex];
    if (!store || !entry) return;
    const state = store.getState();
    const position = state.selKeyIndex;
    if (position < 0) {
      showKeyNotice({ status: 'info', title: t('keyTip'), duration: 3000, position: 'top-right' });
      return;
    }
    if (position === LEFT_BUTTON) {
      showKeyNotice({ status: 'info', title: t('leftBtnNoChange'), duration: 3000 });
      return;
    }
    const { type, code1, code2, code3 } = entry;
    const keys = withKeyFunction(state.mouseKeys, position, { keyName: family.keyNameOf(entry, t), type, code1, code2, code3 });
    if (!keys) return;
    queueKeyTable(state, keys);
    setHighlighted(`${groupIndex}-${keyIndex}`);
    showKeyNotice({ status: 'info', title: haveSetText(t('haveSet'), t(entry.name)), duration: 3000 });
  };

  const dragStart = (entry: KeyEntry) => (event: DragEvent<HTMLDivElement>) => {
    const { type, code1, code2, code3 } = entry;
    event.dataTransfer.setData(KEY_DRAG_TYPE, keyDragText({ type, keyName: family.keyNameOf(entry, t), code1, code2, code3 }));
  };

  return (
    <div className="key-list" data-list={family.id}>
      <div className="key-list-tip">{t(family.tip)}</div>
      <div className={`key-list-scroll hover-scrollbar${family.id === 'system' ? ' key-list-scroll-padded' : ''}`}>
        {view.map((group) => {
          const full = groups[group._originalIndex];
          return (
            <div key={group._originalIndex} className="key-group" data-group={group.type} data-expanded={full.show || undefined}>
              <div className="key-group-header" onClick={() => toggle(group._originalIndex)}>
                <span>{t(group.name)}</span>
                <ActionIcon variant="subtle" color="gray" aria-label="Toggle" size="sm" component="span">
                  <ChevronIcon up={full.show} size={16} />
                </ActionIcon>
              </div>
              <Collapse expanded={full.show}>
                <div className="key-group-entries">
                  {group.keycodes.map((entry) => {
                    const id = `${group._originalIndex}-${entry._keyIndex}`;
                    const select = () => assign(group._originalIndex, entry._keyIndex);
                    if (family.id === 'command') {
                      return (
                        <CommandKeyRow key={id} keycode={entry} isSelected={highlighted === id} onClick={select} onDragStart={dragStart(entry)} />
                      );
                    }
                    return (
                      <div key={id} className="key-entry" data-selected={highlighted === id || undefined} draggable onDragStart={dragStart(entry)} onClick={select}>
                        {family.label(entry, t)}
                      </div>
                    );
                  })}
                </div>
              </Collapse>
            </div>
          );
        })}
      </div>
    </div>
  );
}

export interface KeyListProps {
  /** the panel's search keyword */
  keyword?: string;
}

export function SystemKeyList({ keyword = '' }: KeyListProps) {
  return <KeyFunctionList family={SYSTEM_FAMILY} keyword={keyword} />;
}

export function KeyboardKeyList({ keyword = '' }: KeyListProps) {
  return <KeyFunctionList family={KEYBOARD_FAMILY} keyword={keyword} />;
}

export function CommandKeyList({ keyword = '' }: KeyListProps) {
  return <KeyFunctionList family={COMMAND_FAMILY} keyword={keyword} />;
}
