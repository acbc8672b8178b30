// The application state: one vanilla store holding the state fields, the profile and macro
// stores and the device operations. Operations read the store when they run (getState()),
// never a value captured earlier.
import { cloneDeep } from 'es-toolkit';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { DEVICE_ID } from '../model/descriptor';
import { createConnectOperations } from './connect';
import { createMacroStore } from './macroSlice';
import { createProfileStore, followActive } from './profileSlice';
import { createResetOperations } from './resets';
import type { MouseContextValue, MouseData, MouseSetters, MouseStoreDeps, SetStateAction } from './types';

export type MouseStore = StoreApi<MouseContextValue>;

/** Initial state fields; the DPI settings come from the compiled-in descriptor. */
export function initialMouseData(deps: MouseStoreDeps): MouseData {
  return {
    mouseColor: 'white',
    deviceStatus: false,
    deviceName: '',
    deviceId: DEVICE_ID,
    deviceVersion: '1.0.1',
    dongleVersion: '1.0.1',
    currentTab: 'home',
    selKeyIndex: -1,
    connectedMouse: undefined,
    mouseKeys: [],
    mouseConfig: undefined,
    mouseDPIInfo: cloneDeep(deps.descriptor.dpiConfig),
    mouseDPIGroups: [],
    dpiSyncData: true,
    mouseLayout: [],
    mouseDpi: 0,
    mouseReportRate: 0,
    mouseConfigInfo: undefined,
    battery: 0,
    chargeFlag: 0,
    mouseStatus: 0,
    t: (key: string) => key,
    connectMode: 'USB',
    matchMode: false,
    profileIndex: 0,
    hasMacroType4: true,
    deviceOnline: false,
    editMode: '',
    mouseProfile: undefined,
    macroProfiles: [],
  };
}

/** -1, 0 or 1 by the dot-separated parts read as numbers; missing parts count as 0. */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const pa = String(a).split('.').map(Number);
  const pb = String(b).split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] || 0;
    const y = pb[i] || 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

type Get = () => MouseContextValue;
type Set = (partial: Partial<MouseContextValue>) => void;

function createSetters(get: Get, set: Set): MouseSetters {
  function setter<K extends keyof MouseData>(field: K) {
    return (v: SetStateAction<MouseData[K]>) => {
      const value = typeof v === 'function' ? (v as (p: MouseData[K]) => MouseData[K])(get()[field]) : v;
      set({ [field]: value } as Partial<MouseContextValue>);
    };
  }
  return {
    setMouseColor: setter('mouseColor'),
    setDeviceStatus: setter('deviceStatus'),
    setDeviceName: setter('deviceName'),
    setDeviceId: setter('deviceId'),
    setDeviceVersion: setter('deviceVersion'),
    setDongleVersion: setter('dongleVersion'),
    setCurrentTab: setter('currentTab'),
    setSelKeyIndex: setter('selKeyIndex'),
    setMouseKeys: setter('mouseKeys'),
    setMouseDPIInfo: setter('mouseDPIInfo'),
    setMouseDPIGroups: setter('mouseDPIGroups'),
    setDpiSyncData: setter('dpiSyncData'),
    setMouseLayout: setter('mouseLayout'),
    setMouseDpi: setter('mouseDpi'),
    setMouseReportRate: setter('mouseReportRate'),
    setMouseConfigInfo: setter('mouseConfigInfo'),
    setMatchMode: setter('matchMode'),
    setProfileIndex(v) {
      const wanted = typeof v === 'function' ? v(get().profileIndex) : v;
      set({ profileIndex: followActive(get().profile.profiles, wanted) });
    },
    setHasMacroType4: setter('hasMacroType4'),
    setDeviceOnline: setter('deviceOnline'),
    setEditMode: setter('editMode'),
    setMouseProfile: setter('mouseProfile'),
    setMacroProfiles: setter('macroProfiles'),
  };
}

/** Builds one application state over the given device link and model. */
export function createMouseStore(deps: MouseStoreDeps): MouseStore {
  return createStore<MouseContextValue>()((set, get) => {
    const partialSet: Set = (partial) => set(partial);
    return {
      ...initialMouseData(deps),
      ...createSetters(get, partialSet),
      ...createConnectOperations(get, partialSet, deps),
      ...createResetOperations(get, partialSet, deps),
      compareVersions,
      profile: createProfileStore(get, partialSet, deps),
      macro: createMacroStore(get, partialSet, deps),
    };
  });
}
