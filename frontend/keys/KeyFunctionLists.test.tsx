// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import i18n from '../locales/i18n';
import { defaultDescriptor } from '../model';
import { MouseContextProvider } from '../state';
import { testStore } from '../state/testDeps';
import { KeyboardKeyList, SystemKeyList } from './KeyFunctionLists';

vi.mock('@mantine/notifications', () => ({ notifications: { show: () => {} } }));

afterEach(cleanup);

beforeAll(async () => {
  await i18n.changeLanguage('en_US');
});

function mount(ui: React.ReactElement, selKeyIndex = -1) {
  const store = testStore();
  store.setState({ mouseKeys: defaultDescriptor.DefaultProfile.mouseKeys.map((k) => ({ ...k })), selKeyIndex });
  const wrap = (node: React.ReactElement) => (
    <MantineProvider>
      <MouseContextProvider store={store}>{node}</MouseContextProvider>
    </MantineProvider>
  );
  const view = render(wrap(ui));
  return { store, rerender: (node: React.ReactElement) => view.rerender(wrap(node)) };
}

const group = (type: string) => document.querySelector(`[data-group="${type}"]`) as HTMLElement;

describe('function lists', () => {
  it('a group collapsed while filtered stays collapsed when the keyword is cleared', () => {
    const { rerender } = mount(<KeyboardKeyList keyword="left" />);
    expect(within(group('keyboard')).getAllByText(/./, { selector: '.key-entry' }).map((e) => e.textContent)).toEqual(['Left']);
    fireEvent.click(group('keyboard').querySelector('.key-group-header')!);
    rerender(<KeyboardKeyList keyword="" />);
    expect(group('keyboard')).not.toHaveAttribute('data-expanded');
  });

  it('a click assigns the translated name of that moment and the entry stays highlighted after another button is chosen', () => {
    const { store } = mount(<SystemKeyList />, 1);
    const mute = screen.getByText('Mute', { selector: '.key-entry' });
    fireEvent.click(mute);
    expect(store.getState().mouseKeys[1]).toMatchObject({ keyName: 'Mute', type: 0x30, code1: 0xe2, index: 1, keyValue: 1 });
    act(() => store.getState().setSelKeyIndex(2));
    expect(mute).toHaveAttribute('data-selected');
  });

  it('writes nothing while no button or the left button is selected', () => {
    for (const position of [-1, 0]) {
      const { store } = mount(<SystemKeyList />, position);
      const before = store.getState().mouseKeys;
      fireEvent.click(screen.getAllByText('Mute', { selector: '.key-entry' }).at(-1)!);
      expect(store.getState().mouseKeys).toBe(before);
    }
  });
});
