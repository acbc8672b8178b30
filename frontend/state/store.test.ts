import { describe, expect, it } from 'vitest';
import { compareVersions } from './store';
import { testStore } from './testDeps';
import { makeDefaultProfiles } from './profiles';
import { defaultDescriptor } from '../model/descriptor';

describe('compareVersions', () => {
  it.each([
    ['2.2.1', '2.2.2', -1],
    ['2.10.0', '2.9.9', 1],
    ['1.5.1', '1.5.1', 0],
    ['1.5', '1.5.0', 0],
  ] as const)('%s vs %s', (a, b, want) => expect(compareVersions(a, b)).toBe(want));
});

describe('profileIndex follows the active profile', () => {
  function withProfiles(activeAt: number | null) {
    const store = testStore();
    const base = makeDefaultProfiles(defaultDescriptor)[0];
    const list = [0, 1, 2].map((i) => ({ ...base, name: `p${i}`, active: i === activeAt }));
    store.getState().profile.setProfiles(list);
    return store;
  }

  it('jumps to the active profile when the list changes and undoes other indices', () => {
    const store = withProfiles(2);
    expect(store.getState().profileIndex).toBe(2);
    store.getState().setProfileIndex(0);
    expect(store.getState().profileIndex).toBe(2);
    store.getState().profile.activeProfile(1);
    expect(store.getState().profileIndex).toBe(1);
  });

  it('keeps a set index while no profile is active', () => {
    const store = withProfiles(null);
    store.getState().setProfileIndex(2);
    expect(store.getState().profileIndex).toBe(2);
  });
});
