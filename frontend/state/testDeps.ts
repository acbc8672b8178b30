// Test helpers: a store over the real model and a chosen device picker.
import { defaultDescriptor } from '../model/descriptor';
import { listAllKeyEntries } from '../model/key-catalogue';
import { getKeyRecordName } from '../model/key-naming';
import { createMouseStore } from './store';
import type { MouseDeviceLike, MouseStoreDeps } from './types';

export function testDeps(pick?: () => Promise<MouseDeviceLike | undefined>, extra: Partial<MouseStoreDeps> = {}): MouseStoreDeps {
  return {
    descriptor: defaultDescriptor,
    listAllKeyEntries,
    getKeyRecordName,
    pickDevice: pick ?? (async () => undefined),
    sleep: async () => {},
    answerTimeoutMs: 50,
    ...extra,
  };
}

export function testStore(pick?: () => Promise<MouseDeviceLike | undefined>, extra: Partial<MouseStoreDeps> = {}) {
  return createMouseStore(testDeps(pick, extra));
}

/** Text lookup of tests: the English names the resets use, keys elsewhere. */
export const englishT = (key: string): string =>
  ({ fireKey: 'Fire key', leftButton: 'Left', rightButton: 'Right', middleButton: 'Middle', backward: 'Back', forward: 'Forward' })[key] ?? key;

import type { MouseDevice } from '../device/mouse-device';
/** The protocol object satisfies what the state needs of it. */
export type _MouseDeviceFits = MouseDevice extends MouseDeviceLike ? true : never;
const _fits: _MouseDeviceFits = true;
void _fits;
