// The DPI tab: the restore button, the row of levels and the slider. Every change goes at once
// to the shared state, the profile being edited and the mouse; the page also follows the mouse
// (a level chosen with its DPI button arrives as `mouseDpi`) and re-syncs from the record after
// connects, profile switches, restores and tab changes. It stays mounted while hidden.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Button } from '@mantine/core';
import type { MouseConfig } from '../device/types';
import { defaultDescriptor } from '../model';
import { DpiLevelRow } from './DpiLevelRow';
import { DpiSlider } from './DpiSlider';
import {
  chooseDpiLevel,
  commitDpiValue,
  initialDpiState,
  restoreDpiDefaults as restoreDefaults,
  selectReportedLevel,
  slideDpiValue,
  syncDpiFromConfig,
  typeDpiValue,
  type DpiChange,
  type DpiPageState,
} from './dpiLogic';
import { useMouseState, useReadMouseState, useSettingsTranslation, type MouseState, type ReadMouseState } from './mouseState';
import { ResetIcon } from './icons';
import './settings.css';

type DpiLevelOf = DpiPageState['dpiGroups'][number];

/** Puts a record into the shared state and the edited profile and hands it to the mouse. */
export function applyDpiConfig(state: MouseState, record: MouseConfig): void {
  const mouse = state.connectedMouse;
  if (!mouse) return;
  state.setMouseConfigInfo(record);
  if (state.profile) state.profile.updateMouseConfig(state.profileIndex, record);
  else console.warn('profile is null, updateMouseConfig skipped.');
  // Not awaited: the device's command queue keeps the writes in the order they are made.
  void mouse.setMouseConfigData(record);
}

/**
 * Page state with a synchronous mirror, so the re-sync rules that run in one update each see
 * the result of the one before, and the handlers build records from the latest values.
 */
function usePageState() {
  const descriptor = defaultDescriptor;
  const [state, setState] = useState<DpiPageState>(() => initialDpiState(descriptor.dpi, descriptor.dpiConfig));
  const ref = useRef(state);
  const update = useCallback((next: (s: DpiPageState) => DpiPageState) => {
    ref.current = next(ref.current);
    setState(ref.current);
  }, []);
  return { state, ref, update };
}

/** The re-sync rules, in their order; each runs at mount and when what it names changes. */
function useResyncRules(read: ReadMouseState, update: (f: (s: DpiPageState) => DpiPageState) => void) {
  const mouseConfigInfo = useMouseState((s) => s.mouseConfigInfo);
  const dpiSyncData = useMouseState((s) => s.dpiSyncData);
  const mouseDpi = useMouseState((s) => s.mouseDpi);
  const mouseDPIInfo = useMouseState((s) => s.mouseDPIInfo);
  const mouseDPIGroups = useMouseState((s) => s.mouseDPIGroups);
  const currentTab = useMouseState((s) => s.currentTab);
  const profileIndex = useMouseState((s) => s.profileIndex);

  useEffect(() => {
    if (mouseConfigInfo && dpiSyncData) {
      update((s) => syncDpiFromConfig(s, mouseConfigInfo));
      read().setDpiSyncData(false);
    }
  }, [mouseConfigInfo, dpiSyncData, read, update]);

  useEffect(() => {
    update((s) => selectReportedLevel(s, mouseDpi));
  }, [mouseDpi, update]);

  useEffect(() => {
    if (mouseDPIInfo) update((s) => ({ ...s, dpiGroups: mouseDPIGroups, dpiConfig: mouseDPIInfo }));
  }, [mouseDPIInfo, mouseDPIGroups, update]);

  useEffect(() => {
    if (currentTab !== 'mousedpi') read().setDpiSyncData(true);
    else update((s) => syncDpiFromConfig(s, read().mouseConfigInfo));
    // Only a change of tab runs this rule.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentTab]);

  useEffect(() => {
    read().setDpiSyncData(true);
  }, [profileIndex, read]);
}

export function DpiPage() {
  const { t } = useSettingsTranslation();
  const read = useReadMouseState();
  const { state, ref, update } = usePageState();
  useResyncRules(read, update);

  /** Takes a change's page state and writes its record, when it has one. */
  const take = (change: DpiChange<DpiLevelOf, MouseConfig> | null) => {
    if (!change) return;
    update(() => change.state);
    if (change.record) applyDpiConfig(read(), change.record);
  };
  const config = () => read().mouseConfigInfo;
  const commit = (value: number) => take(commitDpiValue(ref.current, value, config()));
  const restore = () => {
    const { mouseDPIInfo, mouseDPIGroups } = read();
    if (!mouseDPIInfo) {
      console.warn('mouseDPIInfo is null');
      return;
    }
    take(restoreDefaults(ref.current, mouseDPIInfo, mouseDPIGroups, config()));
  };

  return (
    <div className="dpi-page">
      <div className="dpi-page-top">
        <Button className="dpi-restore-btn" variant="default" leftSection={<ResetIcon />} onClick={restore}>
          {t('restDefaultSetting')}
        </Button>
      </div>
      <DpiLevelRow
        dpiGroups={state.dpiGroups}
        selectedDpi={state.selectedDpi}
        curDpiEditValue={state.curDpiEditValue}
        dpiConfig={state.dpiConfig}
        currentDpiText={t('currentDpi')}
        onRadioChange={(value) => take(chooseDpiLevel(ref.current, value, config()))}
        onInputValueChanging={(value, index) => update((s) => typeDpiValue(s, value, index))}
        onInputValueChange={commit}
      />
      <DpiSlider
        curDpiValue={state.curDpiValue}
        selectedDpi={state.selectedDpi}
        dpiGroups={state.dpiGroups}
        dpiConfig={state.dpiConfig}
        slowText={t('slow')}
        fastText={t('fast')}
        onDpiValueChanging={(value) => update((s) => slideDpiValue(s, value))}
        onDpiValueChange={commit}
      />
    </div>
  );
}
