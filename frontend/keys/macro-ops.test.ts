// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MacroWriteError } from '../device/macro-image';
import { defaultDescriptor } from '../model/descriptor';
import type { KeyRecord, Macro } from '../device/types';
import { macroKey } from '../state/macros';
import { englishT, testStore } from '../state/testDeps';
import type { MouseDeviceLike } from '../state';
import { assignMacroToKey, createWizardSaver, exportMacro, importMacro, readerOf, removeMacro, saveEditedMacro } from './macro-ops';

/** A mouse that logs what reaches it; each write settles a tick later, so awaiting shows in the order. */
function loggingMouse(log: string[]): MouseDeviceLike {
  const later = (entry: string) => new Promise<void>((r) => setTimeout(() => (log.push(entry), r()), 1));
  return {
    // As the protocol object does: a list the mouse cannot hold is refused and nothing is sent.
    setMacro: (list: Macro[]) => (list.length > 32 ? Promise.reject(new Error('too many')) : later(`macros ${list.map((m) => m.name).join(',')}`)),
    setMouseKeys: (keys: KeyRecord[]) => later(`keys ${keys.map((k) => (k.type === 0x70 ? `m${k.code1}/${k.code3}` : k.code1)).join(',')}`),
  } as unknown as MouseDeviceLike;
}

const macro = (name: string, type = 0, actions = 2): Macro => ({
  name,
  type,
  actions: Array.from({ length: actions }, (_, i) => ({ id: `${name}${i}`, type: 1, webCode: 'KeyA', action: i % 2 ? 'keyup' : 'keydown' })),
});

let log: string[];
let store: ReturnType<typeof testStore>;
const read = () => readerOf(store)();
const keys = () => read().mouseKeys.map((k) => (k.type === 0x70 ? `m${k.code1}` : k.code1));
const file = (text: string, name = 'm.json') => ({ name, size: text.length, text: async () => text });

beforeEach(() => {
  localStorage.clear();
  log = [];
  store = testStore();
  store.setState({ t: englishT, mouseKeys: structuredClone(defaultDescriptor.DefaultProfile.mouseKeys), connectedMouse: loggingMouse(log) });
  read().macro.setMacroList([macro('A'), macro('B', 2), macro('C', 3)]);
});

describe('bind', () => {
  it('binds the selected button and marks the macro alone; the left button refuses', async () => {
    read().setSelKeyIndex(1);
    expect(await assignMacroToKey(() => read(), 2)).toBe('done');
    expect(read().mouseKeys[1]).toMatchObject({ type: 0x70, code1: 2, code2: 1, code3: 3, keyName: 'C' });
    expect(read().macro.macroList.map((m) => m.active)).toEqual([false, false, true]);
    expect(log).toEqual(['keys 1,m2/3,4,8,16,85']);
    read().setSelKeyIndex(0);
    expect(await assignMacroToKey(() => read(), 0)).toBe('leftButton');
    expect(log).toHaveLength(1);
  });

  it('with no button selected only the mark moves; the unchanged table is still written', async () => {
    expect(await assignMacroToKey(() => read(), 1)).toBe('done');
    expect(read().macro.macroList.map((m) => m.active)).toEqual([false, true, false]);
    expect(keys()).toEqual([1, 2, 4, 8, 16, 85]);
    expect(log).toEqual(['keys 1,2,4,8,16,85']);
  });
});

describe('edit and remove', () => {
  it('an edit the mouse does not acknowledge gives false: the list is stored, the table held back', async () => {
    const mouse = loggingMouse(log);
    mouse.setMacro = () => Promise.reject(new MacroWriteError('macro piece 2 of 4 was not answered'));
    store.setState({ connectedMouse: mouse });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await saveEditedMacro(() => read(), 0, macro('A2'))).toBe(false);
    expect(read().macro.macroList[0].name).toBe('A2');
    expect(log).toEqual([]);
    logged.mockRestore();
  });

  it('an edit sends the list before the refreshed table', async () => {
    store.setState({ mouseKeys: read().mouseKeys.map((k) => (k.index === 2 ? { ...k, type: 0x70, code1: 1, code2: 1, code3: 2 } : k)) });
    expect(await saveEditedMacro(() => read(), 1, { ...macro('B2', 4), cycle: 9 })).toBe(true);
    expect(read().macro.macroList[1].name).toBe('B2');
    expect(log).toEqual(['macros A,B2,C', 'keys 1,2,m1/4,8,16,85']);
    expect(read().mouseKeys[2]).toMatchObject({ keyName: 'B2', code2: 9 });
  });

  it('an edit the mouse cannot hold is refused and stores nothing', async () => {
    expect(saveEditedMacro(() => read(), 0, macro('Huge', 0, 600))).toBe(false);
    expect(read().macro.macroList[0].name).toBe('A');
    expect(log).toEqual([]);
  });

  it('removing macro 1 resets its button and re-points the later binding, list first', async () => {
    store.setState({
      mouseKeys: read().mouseKeys.map((k) =>
        k.index === 1 ? { ...k, type: 0x70, code1: 1 } : k.index === 2 ? { ...k, type: 0x70, code1: 2 } : k.index === 5 ? { ...k, type: 0x70, code1: 1 } : k,
      ),
    });
    await removeMacro(() => read(), 1);
    expect(log).toEqual(['macros A,C', 'keys 1,2,m1/0,8,16,85']);
    expect(read().mouseKeys[1]).toMatchObject({ type: 0x20, code1: 2, keyName: 'Right' });
    expect(read().mouseKeys[5]).toMatchObject({ type: 0x21, code1: 85 });
  });

  it('when the mouse refuses the remaining list the table is held back', async () => {
    read().macro.setMacroList(Array.from({ length: 35 }, (_, i) => macro(`M${i}`, 0, 0)));
    store.setState({ mouseKeys: read().mouseKeys.map((k) => (k.index === 1 ? { ...k, type: 0x70, code1: 20 } : k)) });
    expect(await removeMacro(() => read(), 0)).toBe(false);
    expect(read().macro.macroList).toHaveLength(34);
    expect(read().mouseKeys[1].code1).toBe(19);
    expect(log).toEqual([]);
  });
});

describe('import', () => {
  it('appends the macro as the only active one and refreshes older bindings; the list goes out first', async () => {
    read().macro.setMacroList((l) => l.map((m, i) => ({ ...m, active: i === 0 })));
    const actions = [{ id: 1, type: 3, webCode: '0', action: 'mousedown' }, { id: 2, type: 3, webCode: '0', action: 'mouseup' }];
    const r = await importMacro(() => read(), file(JSON.stringify({ name: 'A', type: 2, actions })));
    expect(r.ok).toBe(true);
    expect(read().macro.macroList.map((m) => [m.name, m.active])).toEqual([['A', false], ['B', false], ['C', false], ['A (1)', true]]);
    await new Promise((r2) => setTimeout(r2, 10));
    expect(log[0]).toBe('macros A,B,C,A (1)');
  });

  it('refuses with a reason and changes nothing', async () => {
    const before = read().macro.macroList;
    expect(await importMacro(() => read(), file('{}', 'm.txt'))).toEqual({ ok: false, refusal: 'fileType' });
    expect(await importMacro(() => read(), file('nope'))).toEqual({ ok: false, refusal: 'parse' });
    read().macro.setMacroList(Array.from({ length: 32 }, (_, i) => macro(`M${i}`, 0, 0)));
    expect(await importMacro(() => read(), file(JSON.stringify({ name: 'x', type: 0, actions: [] })))).toEqual({ ok: false, refusal: 'full' });
    expect(read().macro.macroList).toHaveLength(32);
    expect(before).toHaveLength(3);
  });
});

describe('wizard', () => {
  it('a save the mouse does not acknowledge gives false: the list is stored, the table held back', async () => {
    const mouse = loggingMouse(log);
    mouse.setMacro = () => Promise.reject(new MacroWriteError('the macro commit was not answered'));
    store.setState({ connectedMouse: mouse });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await createWizardSaver(() => read()).save(macro('N'))).toBe(false);
    expect(read().macro.macroList.map((m) => m.name)).toEqual(['A', 'B', 'C', 'N']);
    expect(JSON.parse(localStorage.getItem(macroKey(read().macro.storeDeviceId)) ?? '[]').map((m: Macro) => m.name)).toEqual(['A', 'B', 'C', 'N']);
    expect(log).toEqual([]);
    logged.mockRestore();
  });

  it('two saves leave one new macro, the second version; the mouse gets the list each time', async () => {
    const saver = createWizardSaver(() => read());
    const first = saver.save(macro('N', 0, 2));
    const second = saver.save(macro('N2', 2, 4));
    expect([await first, await second]).toEqual([true, true]);
    expect(read().macro.macroList.map((m) => [m.name, m.active])).toEqual([['A', false], ['B', false], ['C', false], ['N2', true]]);
    await new Promise((r) => setTimeout(r, 20));
    expect(log.filter((l) => l.startsWith('macros'))).toEqual(['macros A,B,C,N', 'macros A,B,C,N2']);
    saver.reset();
    await saver.save(macro('Z'));
    expect(read().macro.macroList).toHaveLength(5);
  });
});

it('export with no active macro marks the first visible one', async () => {
  read().macro.setMacroList([{ ...macro('Fire key'), actions: [{ id: 0, type: 3, webCode: '0', action: 'mousedown' }] }, macro('A')]);
  await exportMacro(() => read()).catch(() => undefined); // no download routine under node
  expect(read().macro.macroList.map((m) => m.active)).toEqual([false, true]);
  expect(keys()).toEqual([1, 2, 4, 8, 16, 85]);
});

describe('while storage refuses every write', () => {
  const saver = () => createWizardSaver(() => read());
  const secondSave = createWizardSaver(() => read());
  it.each([
    ['a new macro from the wizard', () => saver().save(macro('N')), 'notStored'],
    ['a later save of the wizard', () => secondSave.save(macro('N2')), 'notStored'],
    ['an import', () => importMacro(() => read(), file(JSON.stringify({ name: 'I', type: 0, actions: macro('I').actions }))), { ok: false, refusal: 'notStored' }],
    ['a rename in the editor', () => saveEditedMacro(() => read(), 1, { ...macro('B2', 2), cycle: 3 }), 'notStored'],
  ])('%s is refused every time; neither the library nor the mouse changes', async (label, operation, refusal) => {
    if (label.startsWith('a later')) expect(await secondSave.save(macro('N'))).toBe(true);
    await new Promise((r) => setTimeout(r, 10));
    log.length = 0;
    store.setState({ mouseKeys: read().mouseKeys.map((k) => (k.index === 2 ? { ...k, type: 0x70, code1: 1, code2: 1, code3: 2, keyName: 'B' } : k)) });
    const before = read().macro.macroList;
    const table = read().mouseKeys;
    const full = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (let n = 0; n < 2; n++) expect(await operation()).toEqual(refusal);
    await new Promise((r) => setTimeout(r, 10));
    expect(read().macro.macroList).toBe(before);
    expect(read().mouseKeys).toBe(table);
    expect(log).toEqual([]);
    full.mockRestore();
    vi.mocked(console.error).mockRestore();
  });
});
