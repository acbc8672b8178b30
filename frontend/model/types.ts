// Records of the device model: the compiled-in description of the mouse and
// the catalogue of functions a button can be given.
import type { KeyRecord, MouseConfig } from '../device/types';

/** Where one button's callout sits over the 252 x 476 px mouse picture box (CSS pixels). */
export interface KeyLayoutEntry {
  /** which button: "leftButton", "rightButton", "middleButton", "backward", "forward", "dpiButton" */
  keyName: string;
  /** label box's left edge; null when anchored on the right */
  keyLeft: number | null;
  /** label box's right edge from the picture box's right edge; null when anchored on the left */
  keyRight: number | null;
  keyTop: number;
  line1Left: number;
  line1Top: number;
  line1Width: number;
  /** clockwise degrees about the left end; absent means none */
  line1Rotate?: number;
  line2Left: number;
  line2Top: number;
  /** 0 draws nothing */
  line2Width: number;
  line2Rotate: number;
  keyDotLeft: number;
  keyDotTop: number;
}

/** One DPI level as the DPI page shows it. */
export interface DpiGroup {
  /** position as decimal text "0".."5" */
  key: string;
  dpiIndex: number;
  dpiValue: number;
  /** "#rrggbb" */
  dpiColor: string;
  /** dpiColor followed by "1a" */
  dpiBgColor: string;
}

/** DPI range and defaults. */
export interface DpiConfig {
  min: number;
  max: number;
  dpi_step: number;
  defaultCount: number;
  /** 0-based */
  defaultSelected: number;
  sliderMarks: number[];
}

/** The compiled-in description of the mouse model. */
export interface DeviceDescriptor {
  name: string;
  type: string;
  keysLayout: KeyLayoutEntry[];
  dpi: DpiGroup[];
  dpiConfig: DpiConfig;
  reportRate: { USB: number[]; '2.4G': number[] };
  DefaultProfile: { mouseKeys: KeyRecord[]; defaultConfig: MouseConfig };
}

/** A known descriptor and the file that holds it. */
export interface DescriptorEntry {
  id: string;
  displayName: string;
  /** file name without ".json" */
  configFile: string;
}

/** What `loadDefaultConfig` yields. */
export interface DescriptorDefaults {
  keysLayout: KeyLayoutEntry[];
  keys: KeyRecord[];
  config: MouseConfig;
  dpi: DpiGroup[];
  dpiConfig: DpiConfig;
}

export type KeyGroupType =
  | 'keyboard'
  | 'mouse'
  | 'media'
  | 'windows'
  | 'efficiency'
  | 'system'
  | 'edit'
  | 'mac'
  | 'other'
  | 'dpi';

/** One assignable function, in consumer form (numbers for the codes, "" for a missing desc or lang). */
export interface KeyEntry {
  name: string;
  desc: string;
  lang: string;
  type: number;
  code1: number;
  code2: number;
  code3: number;
}

/** One group of functions. */
export interface KeyGroup {
  type: KeyGroupType;
  name: string;
  show: boolean;
  keycodes: KeyEntry[];
}

/** Translation function of the current language. */
export type TranslateFn = (key: string) => string;
