// The key settings tab against the virtual mouse: assigning by click and by drag (the button
// table on the wire), the left button refused on every path, restoring one and all buttons,
// and the fire-key and combination-key tools.
import { expect, test, type Page } from '@playwright/test';
import { FACTORY_KEYS } from '../../testing/virtual-mouse';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { openDevicePage, pageTime, startInLanguage } from './helpers/app';

const KEY_WRITE = 0x09;
const MACRO_COMMIT = 0x10;

async function openKeys(page: Page) {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openDevicePage(page);
  await expect(page.getByTestId('key-settings-page')).toBeVisible();
}

const callout = (page: Page, position: number) => page.getByTestId(`key-callout-${position}`);
const panel = (page: Page) => page.getByTestId('key-assignment-panel');
const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const entry = (page: Page, text: string) =>
  panel(page).locator('.key-entry:visible', { hasText: new RegExp(`^${escaped(text)}`) }).first();
const notice = (page: Page, text: string) => page.locator('.key-notice', { hasText: text });

/** The first six button slots the mouse holds. */
async function mouseKeys(page: Page) {
  return (await virtualMouse(page).state()).keys.slice(0, 6);
}

async function keyWrites(page: Page) {
  return (await virtualMouse(page).log()).filter((e) => e.command === KEY_WRITE).length;
}

test.describe('key settings', () => {
  test('click assignment writes the selected button; no selection and the left button are refused', async ({ page }) => {
    await openKeys(page);
    await entry(page, 'Mute').click();
    await expect(notice(page, 'Please click the button on the right mouse diagram')).toBeVisible();

    await callout(page, 0).click();
    await expect(callout(page, 0)).toHaveClass(/key-actived/);
    await entry(page, 'Mute').click();
    await expect(notice(page, 'Left button modification not allowed')).toBeVisible();
    expect(await keyWrites(page)).toBe(0);

    await callout(page, 1).click();
    await entry(page, 'Mute').click();
    await expect(notice(page, 'Have set：Mute')).toBeVisible();
    await expect(callout(page, 1)).toHaveText('Mute');
    await expect.poll(() => mouseKeys(page)).toEqual([FACTORY_KEYS[0], [0x30, 0xe2, 0, 0], ...FACTORY_KEYS.slice(2, 6)]);
    // The selection stays, so a second click remaps the same button.
    await entry(page, 'Play/Pause').click();
    await expect.poll(async () => (await mouseKeys(page))[1]).toEqual([0x30, 0xcd, 0, 0]);
    expect(await virtualMouse(page).problems()).toEqual([]);
  });

  test('dragging a key onto a callout assigns it; onto the left button it is refused', async ({ page }) => {
    await openKeys(page);
    await callout(page, 2).click();
    await page.getByRole('tab', { name: 'Keyboard' }).click();
    await panel(page).getByLabel('Search').fill('left');
    await expect(panel(page).locator('.key-entry:visible')).toHaveCount(1);

    await entry(page, 'Left').dragTo(callout(page, 0));
    await expect(notice(page, 'Left button modification not allowed')).toBeVisible();
    expect(await keyWrites(page)).toBe(0);

    await entry(page, 'Left').dragTo(callout(page, 4));
    await expect(notice(page, 'Have set：Left')).toBeVisible();
    await expect.poll(async () => (await mouseKeys(page))[4]).toEqual([0x10, 0x00, 0x50, 0]);
    await expect(callout(page, 4)).toHaveText('Left');
    // The drop does not move the selection.
    await expect(callout(page, 2)).toHaveClass(/key-actived/);
  });

  test('a macro dragged from the library binds the button with its index, count and type', async ({ page }) => {
    await page.addInitScript(() => {
      if (sessionStorage.getItem('__e2eMacrosSet')) return;
      sessionStorage.setItem('__e2eMacrosSet', '1');
      const step = (id: string, action: string) => ({ id, type: 1, webCode: 'KeyA', keyChar: 'a', action });
      const macros = [
        { name: 'Jump', type: 0, cycle: 3, actions: [step('a', 'keydown'), step('b', 'keyup')] },
        { name: 'save', type: 2, actions: [step('c', 'keydown'), step('d', 'keyup')] },
      ];
      localStorage.setItem('macro_20251124094022', JSON.stringify(macros));
    });
    await openKeys(page);
    await page.getByRole('tab', { name: 'Macro' }).click();
    const rows = page.getByTestId('macro-row');
    await expect(rows).toHaveCount(2);

    await rows.nth(0).dragTo(callout(page, 0));
    await expect(notice(page, 'Left button modification not allowed')).toBeVisible();
    await rows.nth(0).dragTo(callout(page, 3));
    await expect(notice(page, 'Have set：Jump')).toBeVisible();
    await expect.poll(async () => (await mouseKeys(page))[3]).toEqual([0x70, 0, 3, 0]);
    await expect(callout(page, 3)).toHaveText('Jump');
    // A macro named like a translation key is shown by that key's text on the callout.
    await rows.nth(1).dragTo(callout(page, 2));
    await expect.poll(async () => (await mouseKeys(page))[2]).toEqual([0x70, 1, 1, 2]);
    await expect(callout(page, 2)).toHaveText('Save');
    await expect(page.locator('[data-testid="macro-row"][data-active]')).toHaveCount(0);
  });

  test('restore one button from its popover, then all buttons from the dialog', async ({ page }) => {
    await openKeys(page);
    const restoreAll = page.getByRole('button', { name: 'Reset to default' });
    await expect(restoreAll).toBeDisabled();
    await callout(page, 1).hover();
    await expect(page.getByRole('button', { name: 'Restore defaults' })).toHaveCount(0);

    for (const [position, name] of [[1, 'Mute'], [3, 'Volume +']] as const) {
      await callout(page, position).click();
      await entry(page, name).click();
    }
    await expect.poll(async () => (await mouseKeys(page))[3]).toEqual([0x30, 0xe9, 0, 0]);
    await expect(restoreAll).toBeEnabled();

    await callout(page, 1).hover();
    await page.getByRole('button', { name: 'Restore defaults' }).click();
    await expect.poll(async () => (await mouseKeys(page))[1]).toEqual(FACTORY_KEYS[1]);
    await expect(callout(page, 1)).toHaveText(/^Right button$/i);
    await expect(page.locator('.key-actived')).toHaveCount(0);

    await restoreAll.click();
    const dialog = page.getByRole('alertdialog');
    await expect(dialog).toContainText('Are you sure you want to restore factory settings?');
    await expect(dialog.getByRole('button', { name: 'Cancel' })).toBeFocused();
    await dialog.getByRole('button', { name: 'Reset', exact: true }).click();
    await expect(dialog).toBeHidden();
    await expect.poll(() => mouseKeys(page)).toEqual(FACTORY_KEYS.slice(0, 6));
    await expect(restoreAll).toBeDisabled();
    expect(await virtualMouse(page).problems()).toEqual([]);
  });

  test("a restore popover stays open when the pointer comes to its label from another changed button's", async ({ page }) => {
    await openKeys(page);
    for (const [position, name] of [[1, 'Mute'], [3, 'Volume +']] as const) {
      await callout(page, position).click();
      await entry(page, name).click();
    }
    await expect.poll(async () => (await mouseKeys(page))[3]).toEqual([0x30, 0xe9, 0, 0]);
    const restore = page.getByRole('button', { name: 'Restore defaults' });
    await callout(page, 3).hover();
    await expect(restore).toBeVisible();
    // One move from box to box: leaving the first starts its close delay, entering the second
    // opens the second's popover; when the delay ends, only the first's would close.
    await callout(page, 1).hover();
    await pageTime(page, 150);
    await expect(restore).toHaveCount(1);
    await expect(restore).toBeVisible();
    await restore.click();
    await expect.poll(async () => (await mouseKeys(page))[1]).toEqual(FACTORY_KEYS[1]);
    expect((await mouseKeys(page))[3]).toEqual([0x30, 0xe9, 0, 0]);
  });

  test('a fire key sends the macro image before the button table that points into it', async ({ page }) => {
    await openKeys(page);
    await page.getByRole('tab', { name: 'Fire key' }).click();
    const save = page.getByTestId('fire-key-tab').getByRole('button', { name: 'Save' });
    await expect(save).toBeDisabled();
    await callout(page, 3).click();
    await page.getByLabel('fireKey_delayTime').fill('30');
    await page.getByLabel('fireKey_times').fill('0');
    await virtualMouse(page).clearLog();
    await save.click();
    await expect(notice(page, 'Fire key configured successfully')).toBeVisible();
    await expect.poll(async () => (await mouseKeys(page))[3]).toEqual([0x70, 0, 0, 2]);
    const log = await virtualMouse(page).log();
    const commit = log.findIndex((e) => e.command === MACRO_COMMIT);
    const table = log.findIndex((e) => e.command === KEY_WRITE);
    expect(commit).toBeGreaterThanOrEqual(0);
    expect(table).toBeGreaterThan(commit);
    expect((await virtualMouse(page).state()).macros.commits).toBe(1);
    await expect(callout(page, 3)).toHaveText('Fire key');
    expect(await page.evaluate(() => [localStorage.getItem('fireKey_delayTime'), localStorage.getItem('fireKey_times')])).toEqual(['30', '0']);
    expect(await virtualMouse(page).problems()).toEqual([]);
  });

  test('a combination key is written as a keyboard record; a key without a usage fails', async ({ page }) => {
    await openKeys(page);
    await page.getByRole('tab', { name: 'Combination Key' }).click();
    const tool = page.getByTestId('combination-key-tab');
    await callout(page, 0).click();
    await tool.getByRole('button', { name: 'Ctrl' }).click();
    await expect(tool.getByRole('button', { name: 'Ctrl' })).toHaveAttribute('aria-pressed', 'true');
    await expect(tool.getByRole('button', { name: 'Save' })).toBeDisabled();

    await callout(page, 4).click();
    await tool.getByRole('button', { name: 'Ctrl' }).click();
    await tool.getByRole('button', { name: 'Shift' }).click();
    const keyBox = tool.getByLabel('Primary key [a-z.0-9]');
    await keyBox.press('Shift');
    await expect(keyBox).toHaveValue('Z');
    await keyBox.press('a');
    await expect(tool.getByLabel('preview')).toHaveValue('Ctrl+Shift+A');
    await tool.getByRole('button', { name: 'Save' }).click();
    await expect(notice(page, 'Combined key saved successfully')).toBeVisible();
    await expect.poll(async () => (await mouseKeys(page))[4]).toEqual([0x10, 0x03, 0x04, 0]);
    await expect(callout(page, 4)).toHaveText('Ctrl+Shift+A');

    const writes = await keyWrites(page);
    await keyBox.press('Enter');
    await expect(keyBox).toHaveValue('ENTER');
    await tool.getByRole('button', { name: 'Save' }).click();
    await expect(notice(page, 'Set failed')).toBeVisible();
    expect(await keyWrites(page)).toBe(writes);
  });

  test('a fire key the button no longer holds leaves the macro list, so fire keys never pile up', async ({ page }) => {
    await openKeys(page);
    const storedMacros = () => page.evaluate(() => JSON.parse(localStorage.getItem('macro_20251124094022') ?? '[]') as { name: string }[]);
    const setFireKey = async (position: number) => {
      await callout(page, position).click();
      await page.getByRole('tab', { name: 'Fire key' }).click();
      await page.getByTestId('fire-key-tab').getByRole('button', { name: 'Save' }).click();
      await expect(notice(page, 'Fire key configured successfully').last()).toBeVisible();
    };
    // Round after round on the same button: each time the fire key is replaced, its macro goes.
    for (let round = 0; round < 3; round++) {
      await setFireKey(3);
      await expect.poll(async () => (await storedMacros()).length).toBe(1);
      await panel(page).getByRole('tab', { name: 'System', exact: true }).click();
      await entry(page, 'Mute').click();
      await expect.poll(async () => (await storedMacros()).length).toBe(0);
      await expect.poll(async () => (await mouseKeys(page))[3]).toEqual([0x30, 0xe2, 0, 0]);
    }

    // Two fire keys; the first one's button gets another function: the second's binding moves down.
    await setFireKey(2);
    await setFireKey(4);
    await expect.poll(async () => (await mouseKeys(page))[4]).toEqual([0x70, 1, 0, 0]);
    await virtualMouse(page).clearLog();
    await callout(page, 2).click();
    await panel(page).getByRole('tab', { name: 'System', exact: true }).click();
    await entry(page, 'Mute').click();
    await expect.poll(async () => (await mouseKeys(page))[4]).toEqual([0x70, 0, 0, 0]);
    expect((await storedMacros()).map((m) => m.name)).toEqual(['Fire key']);
    const log = (await virtualMouse(page).log()).map((e) => e.command);
    expect(log.indexOf(MACRO_COMMIT)).toBeGreaterThanOrEqual(0);
    expect(log.lastIndexOf(KEY_WRITE)).toBeGreaterThan(log.indexOf(MACRO_COMMIT));
    await expect(callout(page, 4)).toHaveText('Fire key');
    expect(await virtualMouse(page).problems()).toEqual([]);
  });
});

test.describe('assignment panel tab row at 1530 x 865', () => {
  for (const [lang, names] of [
    ['en_US', ['System', 'Keyboard', 'Instruction', 'Macro', 'Fire key', 'Combination Key']],
    ['es_ES', ['Teclas del sistema', 'Teclas del teclado', 'Instrucción', 'Grabar macro', 'Tecla de disparo rápido', 'Combinación de teclas']],
  ] as const) {
    test(`every tab is whole and reachable in ${lang}`, async ({ page }) => {
      await startInLanguage(page, lang);
      await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
      await openDevicePage(page);
      const strip = panel(page).locator('.mouse-key-tabs');
      const tabs = strip.getByRole('tab');
      await expect(tabs).toHaveText(names.map((n) => new RegExp(`^\\s?${n}$`)));

      // The card lies whole beside the picture: nothing of it is covered.
      const card = await panel(page).boundingBox();
      const covered = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-testid="key-assignment-panel"]') !== null, {
        x: card!.x + card!.width - 3,
        y: card!.y + 30,
      });
      expect(covered).toBe(true);

      /** The part of the strip a tab shows in: its box less the fades towards sides with more tabs. */
      const shown = async () =>
        strip.evaluate((el) => {
          const box = el.getBoundingClientRect();
          const row = el.parentElement as HTMLElement;
          const fade = box.width * 0.1;
          return { left: box.left + (row.dataset.moreLeft ? fade : 0), right: box.right - (row.dataset.moreRight ? fade : 0) };
        });
      const whole = async (i: number) => {
        const tab = await tabs.nth(i).boundingBox();
        const area = await shown();
        return tab!.x >= area.left - 0.5 && tab!.x + tab!.width <= area.right + 0.5;
      };
      await expect.poll(() => whole(0), { intervals: [50] }).toBe(true);
      /** Waits until the strip has stopped scrolling (a smooth scroll takes a few frames). */
      const settled = () =>
        expect
          .poll(() => strip.evaluate((el) => new Promise((r) => { const at = el.scrollLeft; setTimeout(() => r(el.scrollLeft === at), 120); })), { intervals: [0] })
          .toBe(true);

      // A mouse reaches every tab: one press of the end button brings the next hidden tab whole
      // into view; choosing it keeps it whole.
      for (let i = 0; i < names.length; i++) {
        if (!(await whole(i))) await panel(page).locator('.mouse-key-tabs-more[data-side="right"]').click();
        await settled();
        expect(await whole(i), names[i]).toBe(true);
        await tabs.nth(i).click();
        await expect(tabs.nth(i)).toHaveAttribute('aria-selected', 'true');
        await settled();
        expect(await whole(i), `${names[i]} after choosing it`).toBe(true);
      }
      // At the end no button points further right, and the way back is there.
      await expect(panel(page).locator('.mouse-key-tabs-more[data-side="right"]')).toHaveCount(0);
      await panel(page).locator('.mouse-key-tabs-more[data-side="left"]').click();
      await expect.poll(async () => strip.evaluate((el) => el.scrollLeft)).toBeLessThan(await strip.evaluate((el) => el.scrollWidth - el.clientWidth));
    });
  }
});
