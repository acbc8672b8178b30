// Test helpers: a store over the real model and a chosen device picker, and a full storage.
import { vi } from 'vitest';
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

/** Makes every write of a backup key (".bak") fail as a full storage does, until released. */
export function refuseBackupWrites(): { release(): void } {
  let full = true;
  const setItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
    if (full && key.includes('.bak')) throw new DOMException('full', 'QuotaExceededError');
    setItem.call(this, key, value);
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  return { release: () => { full = false; } };
}
