// The left card of the key settings page: a search box over six tabs (three function lists,
// the macro tab, the fire-key and the combination-key tools). Every tab stays mounted.
import { useEffect, useState, type ReactNode } from 'react';
import { Tabs, TextInput } from '@mantine/core';
import { fillWindowStyle } from '../platform';
// The card's sheet first: the sheets of its tabs refine its rules.
import './key-panel.css';
import { CombinationKeyTab } from './CombinationKeyTab';
import { FireKeyTab } from './FireKeyTab';
import { CommandKeyList, KeyboardKeyList, SystemKeyList } from './KeyFunctionLists';
import { SearchIcon, SideChevronIcon } from './keyIcons';
import { useKeysTranslation } from './keyText';
import { MacroTab } from './MacroTab';
import { useTabStrip } from './tabStrip';

/** How long the keyword waits behind the typed text. */
export const SEARCH_DELAY_MS = 200;

const TABS = ['systemKey', 'keyboardKey', 'order', 'recordMacro', 'fireKey', 'combinationKey'] as const;
type TabName = (typeof TABS)[number];

/** The typed text, passed on once it has rested for `delay` ms; a pending update dies with the component. */
export function useTrailingValue(value: string, delay: number): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

export function KeyAssignmentPanel() {
  const { t } = useKeysTranslation();
  const [typed, setTyped] = useState('');
  const keyword = useTrailingValue(typed, SEARCH_DELAY_MS);
  const [tab, setTab] = useState<TabName>('systemKey');
  const strip = useTabStrip(tab);

  const panels: Record<TabName, ReactNode> = {
    systemKey: <SystemKeyList keyword={keyword} />,
    keyboardKey: <KeyboardKeyList keyword={keyword} />,
    order: <CommandKeyList keyword={keyword} />,
    recordMacro: <MacroTab keyword={keyword} />,
    fireKey: <FireKeyTab />,
    combinationKey: <CombinationKeyTab />,
  };

  return (
    <div className="key-panel" style={fillWindowStyle} data-testid="key-assignment-panel">
      <div className="key-panel-search">
        <TextInput
          value={typed}
          onChange={(e) => setTyped(e.currentTarget.value)}
          placeholder={t('searchKey')}
          aria-label={t('searchKey')}
          leftSection={<SearchIcon size={18} />}
          leftSectionWidth={40}
          leftSectionPointerEvents="none"
          classNames={{ input: 'key-search-input', section: 'key-search-icon' }}
        />
      </div>
      <Tabs value={tab} onChange={(v) => v && setTab(v as TabName)} variant="unstyled" keepMounted className="key-panel-tabs">
        <div className="mouse-key-tabs-row" data-more-left={strip.edges.left || undefined} data-more-right={strip.edges.right || undefined}>
          <Tabs.List className="mouse-key-tabs" ref={strip.ref}>
            {TABS.map((name) => (
              <Tabs.Tab key={name} value={name} className="mouse-key-tab">
                {t(name)}
              </Tabs.Tab>
            ))}
          </Tabs.List>
          {/* Mouse ways to the tabs beyond the edges; the keyboard has the tab list's arrow keys. */}
          {strip.edges.left && (
            <button type="button" className="mouse-key-tabs-more" data-side="left" tabIndex={-1} aria-hidden onClick={() => strip.step('left')}>
              <SideChevronIcon left size={16} />
            </button>
          )}
          {strip.edges.right && (
            <button type="button" className="mouse-key-tabs-more" data-side="right" tabIndex={-1} aria-hidden onClick={() => strip.step('right')}>
              <SideChevronIcon left={false} size={16} />
            </button>
          )}
        </div>
        {TABS.map((name) => (
          <Tabs.Panel key={name} value={name} className="key-panel-body" data-key-tab={name}>
            {panels[name]}
          </Tabs.Panel>
        ))}
      </Tabs>
    </div>
  );
}
