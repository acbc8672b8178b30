// The device page's tab view: four tabs, every panel mounted at once and kept mounted while
// hidden, the battery and connection indicators at the right end of the tab row. Each panel is
// a file of its own (fetched ahead once the home page is idle); a panel whose file has not
// arrived yet is empty until it has.
import { Suspense, useState, type ComponentType, type ReactNode } from 'react';
import { Tabs } from '@mantine/core';
import { DeviceStatusBar } from '../settings/DeviceStatusBar';
import { useAppTranslation, useMouseContext } from '../state';
import { fillWindowStyle, getAssetBase } from '../platform';
import { ScreenBoundary } from './ScreenBoundary';
import { LazyDpiPage, LazyKeySettingsPage, LazyPerformancePanel, LazySystemSettingsPage } from './devicePage.lazy';

export type TabKey = 'mousekey' | 'mousedpi' | 'mouseconfig' | 'mousesetting';

export interface TabDefinition {
  key: TabKey;
  /** translation key of the tab's text */
  name: string;
  /** image under the asset base, or null for the inline drawing */
  icon: string | null;
  Panel: ComponentType;
}

export const tabDefinitions: readonly TabDefinition[] = [
  { key: 'mousekey', name: 'keySetting', icon: 'svgs/tab_mouse.svg', Panel: LazyKeySettingsPage },
  { key: 'mousedpi', name: 'dpiSetting', icon: 'svgs/tab_dpi.svg', Panel: LazyDpiPage },
  { key: 'mouseconfig', name: 'performanceSetting', icon: null, Panel: LazyPerformancePanel },
  { key: 'mousesetting', name: 'otherSetting', icon: 'svgs/tab_config.svg', Panel: LazySystemSettingsPage },
];

/** Three upright sliders with round knobs, in the current text colour. */
function SlidersIcon() {
  return (
    <svg width={20} height={20} viewBox="0 0 1066 1024" fill="currentColor" aria-hidden="true" data-icon="sliders">
      <rect x="183" y="96" width="64" height="832" rx="32" />
      <circle cx="215" cy="672" r="112" />
      <rect x="501" y="96" width="64" height="832" rx="32" />
      <circle cx="533" cy="320" r="112" />
      <rect x="819" y="96" width="64" height="832" rx="32" />
      <circle cx="851" cy="576" r="112" />
    </svg>
  );
}

function TabIcon({ tab, label }: { tab: TabDefinition; label: string }): ReactNode {
  if (!tab.icon) return <SlidersIcon />;
  return <img className="configurator-tab-icon" src={`${getAssetBase()}${tab.icon}`} alt={label} width={20} height={20} />;
}

export function ConfiguratorTabs() {
  const { t } = useAppTranslation('');
  const setCurrentTab = useMouseContext((s) => s.setCurrentTab);
  // The view keeps its own selection and always opens on the first tab.
  const [selected, setSelected] = useState<string>(tabDefinitions[0].key);

  const choose = (value: string | null) => {
    if (!value) return;
    setSelected(value);
    setCurrentTab(value);
  };

  return (
    <Tabs
      value={selected}
      onChange={choose}
      keepMounted
      variant="unstyled"
      className="configurator-tabs relative flex flex-col"
      style={fillWindowStyle}
    >
      <Tabs.List className="configurator-tab-list">
        {tabDefinitions.map((tab) => {
          const label = t(tab.name);
          return (
            <Tabs.Tab key={tab.key} value={tab.key} className="configurator-tab" leftSection={<TabIcon tab={tab} label={label} />}>
              {label}
            </Tabs.Tab>
          );
        })}
      </Tabs.List>
      <div className="configurator-status">
        <DeviceStatusBar />
      </div>
      <div className="configurator-panels">
        {tabDefinitions.map(({ key, Panel }) => (
          <Tabs.Panel key={key} value={key} className="configurator-panel" data-tab={key}>
            <ScreenBoundary name={key}>
              <Suspense fallback={null}>
                <Panel />
              </Suspense>
            </ScreenBoundary>
          </Tabs.Panel>
        ))}
      </div>
    </Tabs>
  );
}
