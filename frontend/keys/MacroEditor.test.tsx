// @vitest-environment jsdom
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Macro, MacroAction } from '../device/types';
import { i18n } from '../locales/i18n';
import { MouseContextProvider } from '../state';
import { testStore } from '../state/testDeps';
import { MacroActionSequence } from './MacroActionSequence';
import { MacroEditOverlay } from './MacroEditOverlay';
import { MacroNameEditor } from './MacroOverlayParts';
import { NewMacroWizard } from './MacroWizard';
import { showEditorNotice } from './keyNotices';

vi.mock('./keyNotices', async (original) => ({ ...(await original<typeof import('./keyNotices')>()), showEditorNotice: vi.fn() }));
const notices = () => vi.mocked(showEditorNotice).mock.calls.map(([text, look]) => [text, look ?? 'success']);

afterEach(() => {
  cleanup();
  vi.mocked(showEditorNotice).mockClear();
});
function mount(ui: React.ReactNode) {
  return render(
    <MantineProvider>
      <MouseContextProvider store={testStore()}>{ui}</MouseContextProvider>
    </MantineProvider>,
  );
}

const keyDown = (code: string): MacroAction => ({ id: code, type: 1, webCode: code, keyChar: code.slice(-1), action: 'keydown' });

describe('recorder', () => {
  function recorder(actions: MacroAction[] = [], useDelay = true) {
    const onChange = vi.fn();
    const onRecord = vi.fn();
    mount(<MacroActionSequence actions={actions} delay={50} useDelay={useDelay} onChange={onChange} onRecord={onRecord} />);
    const last = () => (onChange.mock.calls.at(-1)?.[0] ?? []) as MacroAction[];
    return { onChange, onRecord, last };
  }
  const shape = (list: MacroAction[]) => list.map((a) => (a.type === 2 ? `delay ${a.delay}` : `${a.webCode} ${a.action}`));

  it('records one press and one release of a held key, and nothing of the Pause click', () => {
    const { onRecord, last, onChange } = recorder();
    fireEvent.click(screen.getByTestId('macro-record'));
    expect(onRecord).toHaveBeenLastCalledWith(true);
    fireEvent.keyDown(document.body, { code: 'KeyA', key: 'a' });
    fireEvent.keyDown(document.body, { code: 'KeyA', key: 'a', repeat: true });
    fireEvent.keyUp(document.body, { code: 'KeyA', key: 'a' });
    const pause = screen.getByTestId('macro-record');
    fireEvent.mouseDown(pause);
    fireEvent.mouseUp(pause);
    fireEvent.click(pause);
    expect(onRecord).toHaveBeenLastCalledWith(false);
    expect(shape(last())).toEqual(['KeyA keydown', 'delay 50', 'KeyA keyup']);
    const calls = onChange.mock.calls.length;
    fireEvent.keyDown(document.body, { code: 'KeyB', key: 'b' });
    expect(onChange.mock.calls.length).toBe(calls);
  });

  it('records a click on the empty page after existing actions, each preceded by a delay', () => {
    const { last } = recorder([keyDown('KeyQ')]);
    fireEvent.click(screen.getByTestId('macro-record'));
    const blank = screen.getByTestId('macro-sequence');
    fireEvent.mouseDown(blank, { button: 2 });
    fireEvent.mouseUp(blank, { button: 2 });
    expect(shape(last())).toEqual(['KeyQ keydown', 'delay 50', '2 mousedown', 'delay 50', '2 mouseup']);
  });

  it('a delay cell bounds its value and an emptied one becomes 50', () => {
    const { last } = recorder([{ id: 'd', type: 2, webCode: '', action: 'time', delay: 0 }]);
    const box = screen.getByTestId('macro-delay-input');
    fireEvent.change(box, { target: { value: '20000' } });
    expect(box).toHaveValue('16000');
    fireEvent.change(box, { target: { value: '' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(last()[0].delay).toBe(50);
  });

  it('refuses a key the mouse cannot play, with one notice, and records the rest', () => {
    const { last } = recorder();
    fireEvent.click(screen.getByTestId('macro-record'));
    fireEvent.keyDown(document.body, { code: 'MediaPlayPause', key: 'MediaPlayPause' });
    fireEvent.keyUp(document.body, { code: 'MediaPlayPause', key: 'MediaPlayPause' });
    fireEvent.keyDown(document.body, { code: 'IntlBackslash', key: '<' });
    fireEvent.keyUp(document.body, { code: 'IntlBackslash', key: '<' });
    expect(shape(last())).toEqual(['IntlBackslash keydown', 'delay 50', 'IntlBackslash keyup']);
    expect(notices()).toEqual([[i18n.t('macroKeyNoUsage'), 'error']]);
  });

  it('a key cell stays armed when given a key the mouse cannot play', () => {
    const { onChange, last } = recorder([{ id: 'k', type: 1, webCode: '', action: 'keydown' }]);
    fireEvent.keyDown(screen.getByLabelText('key'), { code: 'LaunchMail', key: 'LaunchMail' });
    expect(onChange).not.toHaveBeenCalled();
    expect(notices()).toHaveLength(1);
    fireEvent.keyDown(screen.getByLabelText('key'), { code: 'IntlBackslash', key: '<' });
    expect(last()[0]).toMatchObject({ webCode: 'IntlBackslash', keyChar: '<' });
  });

  it('a new key cell waits armed for its key', () => {
    const { last } = recorder([{ id: 'k', type: 1, webCode: '', action: 'keydown' }]);
    fireEvent.keyDown(screen.getByLabelText('key'), { code: 'F5', key: 'F5' });
    expect(last()[0]).toMatchObject({ webCode: 'F5', keyChar: 'F5', action: 'keydown' });
  });
});

describe('name editor', () => {
  it('holds 20 characters and confirms an empty box as the unnamed name', () => {
    const onChange = vi.fn();
    const checkName = vi.fn(() => false);
    mount(<MacroNameEditor name={'x'.repeat(20)} onChange={onChange} checkName={checkName} />);
    expect(screen.getByText('20/20')).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('macro-name-edit'));
    const box = screen.getByTestId('macro-name-input');
    expect(box).toHaveAttribute('maxLength', '20');
    fireEvent.change(box, { target: { value: '' } });
    expect(checkName).toHaveBeenCalledWith('');
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('未命名');
  });
});

describe('editors', () => {
  const macro: Macro = { name: 'Jump', type: 0, actions: [keyDown('KeyA')] };

  it('after one Save, Exit closes at once and later edits are lost; unsaved, it asks', async () => {
    const onChange = vi.fn(() => true);
    const onClose = vi.fn();
    mount(<MacroEditOverlay macro={macro} isOpen onChange={onChange} onClose={onClose} checkName={() => false} />);
    fireEvent.click(screen.getByTestId('macro-exit'));
    expect(await screen.findByTestId('macro-direct-exit')).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByTestId('macro-save')));
    expect(onChange).toHaveBeenCalledWith(macro);
    fireEvent.click(screen.getByTestId('macro-type-2'));
    fireEvent.click(screen.getByTestId('macro-exit'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('a refused save keeps the editor open and unsaved', async () => {
    const onClose = vi.fn();
    mount(<MacroEditOverlay macro={macro} isOpen onChange={async () => false} onClose={onClose} checkName={() => false} />);
    await act(async () => fireEvent.click(screen.getByTestId('macro-save')));
    fireEvent.click(screen.getByTestId('macro-exit'));
    expect(await screen.findByTestId('macro-direct-exit')).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ['a key left unset', { id: 'k', type: 1, webCode: '', action: 'keydown' }],
    ['a key without a usage', { id: 'k', type: 1, webCode: 'MediaPlayPause', action: 'keydown' }],
    ['a mouse button left unset', { id: 'b', type: 3, webCode: '', action: 'mousedown' }],
  ])('the editor does not save %s', async (_, step) => {
    const onChange = vi.fn(() => true);
    mount(<MacroEditOverlay macro={{ ...macro, actions: [keyDown('KeyA'), step as MacroAction] }} isOpen onChange={onChange} onClose={() => {}} checkName={() => false} />);
    await act(async () => fireEvent.click(screen.getByTestId('macro-save')));
    expect(onChange).not.toHaveBeenCalled();
    expect(notices()).toEqual([[i18n.t('macroStepUnset'), 'error']]);
  });

  it('Escape does what Exit does, but not while recording, nor inside the name box', async () => {
    const onClose = vi.fn();
    mount(<MacroEditOverlay macro={{ ...macro, name: 'n'.repeat(256) }} isOpen onChange={() => true} onClose={onClose} checkName={() => false} />);
    // Save and Exit are there and usable whatever the name.
    expect(screen.getByTestId('macro-save')).toBeEnabled();
    expect(screen.getByTestId('macro-exit')).toBeEnabled();
    fireEvent.click(screen.getByTestId('macro-name-edit'));
    fireEvent.keyDown(screen.getByTestId('macro-name-input'), { key: 'Escape' });
    expect(screen.queryByTestId('macro-name-input')).toBeNull();
    expect(screen.queryByTestId('macro-direct-exit')).toBeNull();
    fireEvent.click(screen.getByTestId('macro-record'));
    fireEvent.keyDown(document.body, { key: 'Escape', code: 'Escape' });
    fireEvent.click(screen.getByTestId('macro-record'));
    expect(screen.queryByTestId('macro-direct-exit')).toBeNull();
    // Unsaved: Escape asks, as Exit does; after a save it leaves at once.
    fireEvent.keyDown(document.body, { key: 'Escape', code: 'Escape' });
    fireEvent.click(await screen.findByTestId('macro-direct-exit'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('Escape leaves the wizard from its name step too, through the prompt', async () => {
    const onClose = vi.fn();
    mount(<NewMacroWizard onClose={onClose} onSave={() => true} checkName={() => false} />);
    fireEvent.keyDown(screen.getByTestId('macro-name-step'), { key: 'Escape' });
    fireEvent.click(await screen.findByTestId('macro-direct-exit'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('the wizard takes no empty name, takes blanks as typed, and saves once a type is chosen', () => {
    const onSave = vi.fn(() => true);
    mount(<NewMacroWizard onClose={() => {}} onSave={onSave} checkName={() => false} />);
    const step = screen.getByTestId('macro-name-step');
    fireEvent.keyDown(step, { key: 'Enter' });
    expect(screen.getByTestId('macro-name-step')).toBeInTheDocument();
    fireEvent.change(step, { target: { value: '  ' } });
    fireEvent.keyDown(step, { key: 'Enter' });
    fireEvent.click(screen.getByTestId('macro-type-card-4'));
    fireEvent.click(screen.getByTestId('macro-save'));
    expect(onSave).toHaveBeenCalledWith({ name: '  ', type: 4, actions: [] });
  });
});
