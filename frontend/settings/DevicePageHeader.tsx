// The device page's header bar: back to the home page on the left, the logo on the right.
import { type MouseContextValue } from '../state';
import { getAssetBase, isIpcShell } from '../platform';
import { useReadMouseState, useSettingsTranslation } from './mouseState';
import './settings.css';

/** Leaves the device page for the home page; the device itself stays open. */
export function leaveDevicePage(state: MouseContextValue): void {
  state.disconnectMouse();
  state.setDeviceName('');
  state.setCurrentTab('');
  if (isIpcShell()) window.history.back();
  else window.history.replaceState(window.history.state, '', '/');
}

export function DevicePageHeader() {
  const { t } = useSettingsTranslation();
  const read = useReadMouseState();
  const base = getAssetBase();

  const backToHome = () => leaveDevicePage(read());

  return (
    <div className="device-header">
      <button type="button" className="device-header-back" onClick={backToHome} data-testid="device-back">
        <img src={`${base}svgs/arrow-left.svg`} alt="back" />
        <span>{t('myEquipment')}</span>
      </button>
      <img className="device-header-logo" src={`${base}logo.png`} alt="logo" />
    </div>
  );
}
