// @vitest-environment jsdom
// Bindings name macros by position, in every stored profile: a fire-key macro goes once no
// button of any profile points at it, and a changed macro reaches every binding to it.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { KeyRecord, Macro } from '../device/types';
import { defaultDescriptor, DEVICE_ID } from '../model/descriptor';
import { makeDefaultProfiles, type MouseDeviceLike } from '../state';
import { testStore } from '../state/testDeps';

vi.mock('@mantine/notifications', () => ({ notifications: { show: () => {} } }));

const { writeKeyTable } = await import('./keyWrites');
const { dropOnKey } = await import('./keyDrop');
const { assignMacroToKey, createWizardSaver, importMacro, saveEditedMacro } = await import('./macro-ops');
const { applyFireKey, saveCombinationKey } = await import('./keyToolOps');
const { deleteProfile } = await import('../settings/ProfileList');
const { keyDragText, withKeyFunction } = await import('./keyAssign');
const { NO_MODIFIERS } = await import('./combinationKey');

const click = (id: number, action: string) => ({ id, type: 3, webCode: '0', action, delay: 0 });
const fire: Macro = { name: 'Fire key', type: 2, actions: [click(0, 'mousedown'), click(1, 'mouseup')] };
const plain = (name: string, type = 0): Macro => ({ name, type, actions: [{ id: `${name}0`, type: 1, webCode: 'KeyA', action: 'keydown' }] });

/** A mouse that logs what reaches it, in order. */
function loggingMouse(log: string[]): MouseDeviceLike {
  const later = (entry: string) => new Promise<void>((r) => setTimeout(() => (log.push(entry), r()), 1));
  return {
    setMacro: (list: Macro[]) => later(`macros ${list.map((m) => m.name).join(',')}`),
    setMouseKeys: (keys: KeyRecord[]) => later(`keys ${keys.map((k) => (k.type === 0x70 ? `m${k.code1}` : k.code1)).join(',')}`),
  } as unknown as MouseDeviceLike;
}

const factory = defaultDescriptor.DefaultProfile.mouseKeys;
const bind = (slots: Record<number, [number, number?, number?]>): KeyRecord[] =>
  factory.map((k, i) => (slots[i] ? { ...k, type: 0x70, code1: slots[i][0], code2: slots[i][1] ?? 1, code3: slots[i][2] ?? 0, keyName: 'old' } : { ...k }));

let log: string[];
let store: ReturnType<typeof testStore>;
const read = () => store.getState();
const shape = (keys: KeyRecord[]) => keys.map((k) => (k.type === 0x70 ? `m${k.code1}` : k.code1)).join(',');
const profileShapes = () => read().profile.profiles.map((p) => shape(p.mouseKeys));

/** Three profiles (the first edited), these macros, and the edited table in the state. */
function setup(tables: Record<number, [number, number?, number?]>[], macros: Macro[]) {
  log = [];
  store = testStore();
  store.setState({ t: (k: string) => (k === 'fireKey' ? 'Fire key' : k), connectedMouse: loggingMouse(log) });
  read().profile.initProfiles(DEVICE_ID);
  const base = makeDefaultProfiles(defaultDescriptor)[0];
  read().profile.setProfiles(tables.map((slots, i) => ({ ...base, name: `p${i}`, active: i === 0, mouseKeys: bind(slots) })));
  store.setState({ mouseKeys: bind(tables[0]) });
  read().macro.setMacroList(macros);
}


beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

describe('a fire-key macro no button points at any more goes at once', () => {
  // Button 2 of the edited profile holds the fire key (macro 1); macro 2 is bound in two profiles.
  const tables: Record<number, [number]>[] = [{ 2: [1], 3: [2] }, { 4: [2] }, {}];
  const macros = [plain('A'), fire, plain('C')];
  const rightButton = { keyName: 'rightButton', type: 0x20, code1: 2, code2: 0, code3: 0 };

  it.each([
    ['a list click', () => writeKeyTable(read(), withKeyFunction(read().mouseKeys, 2, rightButton)!)],
    [
      'a drop',
      () => {
        const payload = keyDragText(rightButton);
        dropOnKey({ preventDefault() {}, dataTransfer: { getData: () => payload } }, 2, read(), { t: (k) => k, keyName: (n) => n });
      },
    ],
    [
      'a macro binding',
      () => {
        read().setSelKeyIndex(2);
        return assignMacroToKey(read, 0);
      },
    ],
    [
      'a combination',
      () => {
        read().setSelKeyIndex(2);
        return saveCombinationKey(read, { ...NO_MODIFIERS, ctrl: true }, 'A', false);
      },
    ],
  ])('after %s: the list loses it, later bindings move down everywhere, the image goes before the table', async (_label, act) => {
    setup(tables, macros);
    await act();
    // The table follows the image once the mouse has taken it: wait for both writes.
    await vi.waitFor(() => expect(log).toHaveLength(2));
    expect(read().macro.macroList.map((m) => m.name)).toEqual(['A', 'C']);
    expect(profileShapes().slice(1)).toEqual(['1,2,4,8,m1,85', '1,2,4,8,16,85']);
    expect(profileShapes()[0]).toBe(shape(read().mouseKeys));
    expect(shape(read().mouseKeys).split(',')[3]).toBe('m1');
    expect(log).toHaveLength(2);
    expect(log[0]).toBe('macros A,C');
    expect(log[1]).toBe(`keys ${shape(read().mouseKeys)}`);
  });

  it('a fire-key macro still bound in another profile stays, and only the table is sent', async () => {
    setup([{ 2: [1] }, { 3: [1] }, {}], macros);
    await writeKeyTable(read(), withKeyFunction(read().mouseKeys, 2, rightButton)!);
    expect(read().macro.macroList.map((m) => m.name)).toEqual(['A', 'Fire key', 'C']);
    expect(log).toEqual(['keys 1,2,2,8,16,85']);
  });

  it('deleting the only profile that points at it takes it too', async () => {
    setup([{ 3: [2] }, { 2: [1], 4: [2] }, {}], macros);
    deleteProfile(read, 1);
    await vi.waitFor(() => expect(log).toHaveLength(2));
    expect(read().macro.macroList.map((m) => m.name)).toEqual(['A', 'C']);
    expect(profileShapes()).toEqual(['1,2,4,m1,16,85', '1,2,4,8,16,85']);
    expect(log).toEqual(['macros A,C', 'keys 1,2,4,m1,16,85']);
  });
});

describe('a changed macro reaches the bindings of every stored profile', () => {
  const bindingOf = (keys: KeyRecord[], position: number) => {
    const { keyName, code2, code3 } = keys[position];
    return [keyName, code2, code3];
  };

  it('saving an edited macro refreshes its name, count and type in every profile', async () => {
    setup([{ 1: [1] }, { 2: [1], 3: [0] }, { 5: [1] }], [plain('A'), plain('B')]);
    await saveEditedMacro(read, 1, { ...plain('B2', 0), cycle: 7 });
    const [p0, p1, p2] = read().profile.profiles;
    expect([bindingOf(p0.mouseKeys, 1), bindingOf(p1.mouseKeys, 2), bindingOf(p2.mouseKeys, 5)]).toEqual([
      ['B2', 7, 0],
      ['B2', 7, 0],
      ['B2', 7, 0],
    ]);
    expect(bindingOf(p1.mouseKeys, 3)).toEqual(['old', 1, 0]);
    expect(read().mouseKeys).toEqual(p0.mouseKeys);
  });

  it('a fire-key rewrite gives every profile the new type of the fire-key macros', async () => {
    // Both buttons hold fire keys of type 2 (held); the new settings play 3 clicks (type 0).
    setup([{ 2: [0, 0, 2] }, { 3: [0, 0, 2], 4: [1, 0, 2] }, {}], [fire, fire]);
    read().setSelKeyIndex(2);
    expect(await applyFireKey(read, { delayTime: 20, times: 3 }, { setItem() {} })).toBe('done');
    const [p0, p1] = read().profile.profiles;
    expect(read().macro.macroList.map((m) => m.type)).toEqual([0, 0]);
    expect([bindingOf(p0.mouseKeys, 2), bindingOf(p1.mouseKeys, 3), bindingOf(p1.mouseKeys, 4)]).toEqual([
      ['Fire key', 0, 0],
      ['Fire key', 0, 0],
      ['Fire key', 0, 0],
    ]);
  });

  it.each([
    [
      'a wizard save',
      () => {
        const saver = createWizardSaver(read);
        saver.save(plain('W'));
      },
    ],
    ['an import', () => importMacro(read, { name: 'm.json', size: 10, text: async () => JSON.stringify(plain('I')) })],
  ])('%s refreshes the type of older macros in every profile', async (_label, act) => {
    // The stored bindings name macro 0 with a stale type 4; the macro is of type 2.
    setup([{ 1: [0, 1, 4] }, { 2: [0, 1, 4] }, {}], [plain('A', 2)]);
    await act();
    await vi.waitFor(() =>
      expect(read().profile.profiles.map((p) => p.mouseKeys.find((k) => k.type === 0x70)?.code3)).toEqual([2, 2, undefined]),
    );
  });
});
