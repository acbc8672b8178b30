// The macro editor against the virtual mouse: actions inserted from the menu (a movement from its
// dialog, a delay, a captured key and a captured right button), a live recording of a click on
// the overlay, and the image the mouse commits after Save.
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { decodeMacroImage } from '../../testing/virtual-mouse/decoders';
import { exitDirectly, openDevicePage, startInLanguage } from './helpers/app';

const MACRO_KEY = 'macro_20251124094022';

const STEPS = { name: 'Steps', type: 0, actions: [{ id: 'k', type: 1, webCode: 'KeyA', keyChar: 'a', action: 'keydown' }] };

async function openEditor(page: Page, lang: 'en_US' | 'es_ES' = 'en_US', list: unknown[] = [STEPS]) {
  await startInLanguage(page, lang);
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await page.addInitScript(([key, text]) => {
    if (sessionStorage.getItem('__e2eMacros')) return;
    sessionStorage.setItem('__e2eMacros', '1');
    localStorage.setItem(key, text);
  }, [MACRO_KEY, JSON.stringify(list)] as const);
  await openDevicePage(page);
  await openEditorOfFirst(page);
}

async function openEditorOfFirst(page: Page) {
  // The editor's full-window backdrop blurs (its overlay, the movement dialog's overlay) are redrawn
  // in software on every repaint (this Chromium composites without a GPU): up to a CPU-second per
  // hover or menu, so on two busy cores the inserts below outran the test's time. The blur is not
  // what these tests check.
  await page.addStyleTag({ content: '*, *::before, *::after { backdrop-filter: none !important; }' });
  await page.locator('.mouse-key-tab').nth(3).click();
  await page.getByTestId('macro-edit').click();
  await expect(page.getByTestId('macro-edit-overlay')).toBeVisible();
}

const actions = (page: Page) => page.getByTestId('macro-action');

/** Opens the insert menu after action i and picks an item. */
async function insertAfter(page: Page, i: number, item: string) {
  // The menu opened for the previous insert fades out; on a loaded machine it can still be there
  // when the next one opens, with the same items.
  await expect(page.getByRole('menu')).toHaveCount(0);
  await actions(page).nth(i).hover();
  await actions(page).nth(i).locator('.add-action-after').getByTestId('macro-insert').click();
  await page.getByRole('menuitem', { name: item }).click();
}

/** Clicks Save and gives the records of macro 0 in the image the mouse commits for it. */
async function saveAndCommitted(page: Page) {
  // The connect is over (openDevicePage waits for it), so the commits seen now are all before Save.
  const before = (await virtualMouse(page).state()).macros.commits;
  await page.getByTestId('macro-save').click();
  await expect.poll(async () => (await virtualMouse(page).state()).macros.commits).toBeGreaterThan(before);
  return committedRecords(page);
}

async function committedRecords(page: Page) {
  const image = decodeMacroImage((await virtualMouse(page).state()).macros.image);
  expect(image.errors).toEqual([]);
  return image.macros[0]!.records.map((r) => (r.kind === 6 ? ['move', r.x, r.y, r.delay] : [r.kind, r.code, r.press, r.delay]));
}

test('inserted actions reach the mouse as the image records', async ({ page }) => {
  await openEditor(page);

  await insertAfter(page, 0, 'Insert mouse movement');
  await page.getByTestId('macro-move-x').fill('20');
  await expect(page.getByTestId('macro-move-x')).toHaveValue('15');
  await page.getByRole('radio', { name: 'left' }).click();
  await page.getByTestId('macro-move-y').fill('3');
  await page.getByRole('radio', { name: 'Top' }).click();
  await page.getByTestId('macro-move-delay').fill('0');
  await page.getByTestId('macro-move-confirm').click();
  await expect(page.getByTestId('macro-move-cell')).toHaveText('X-15Y-3');

  await insertAfter(page, 1, 'Insert delay');
  const delayBox = page.getByTestId('macro-delay-input');
  await expect(delayBox).toBeFocused();
  await delayBox.fill('120');
  await delayBox.press('Enter');
  await expect(page.getByTestId('macro-delay-cell')).toHaveText('120ms');

  await insertAfter(page, 2, 'Insert keyboard key');
  await page.keyboard.press('F5');
  await expect(page.getByTestId('macro-key-cell').nth(1)).toHaveText(/F5/);

  await insertAfter(page, 3, 'Insert mouse button');
  await page.getByTestId('macro-button-cell').locator('.macro-button-area').click({ button: 'right' });

  await virtualMouse(page).clearLog();
  expect(await saveAndCommitted(page)).toEqual([
    [2, 4, true, 2],
    ['move', -15, -3, 1],
    [2, 0, false, 120],
    [2, 0x3e, true, 2],
    [3, 0x02, true, 2],
  ]);
});

test('a click on the overlay is recorded with the standard delay; the Pause click is not', async ({ page }) => {
  await openEditor(page);
  await page.getByTestId('macro-record').click();
  await expect(page.getByTestId('macro-save')).toBeDisabled();
  await page.mouse.click(700, 600);
  await page.getByTestId('macro-record').click();
  await expect(page.getByTestId('macro-record')).toHaveText('Resume');
  await expect(actions(page)).toHaveCount(5);
  await virtualMouse(page).clearLog();
  // The delays merge into the record before them: key A 50, button down 50, button up.
  expect(await saveAndCommitted(page)).toEqual([
    [2, 4, true, 50],
    [3, 0x01, true, 50],
    [3, 0x01, false, 2],
  ]);
});

test('the exit prompt shows its three labels whole, also in Spanish', async ({ page }) => {
  await openEditor(page, 'es_ES');
  await page.getByTestId('macro-exit').click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('¿Deseas guardar la grabación de la macro?');
  for (const label of ['Guardar y salir', 'Salir sin guardar', 'Cancelar']) {
    const button = dialog.getByRole('button', { name: label, exact: true });
    await expect(button).toBeVisible();
    // A label cut by its button is wider than the room the button gives it.
    expect(await button.evaluate((b) => [...b.querySelectorAll('span')].every((s) => s.scrollWidth <= s.clientWidth))).toBe(true);
  }
});

/** A key press or release as the keyboard sends it (trusted), by its code: Playwright's own layout lacks the ISO key. */
async function physicalKey(page: Page, type: 'keyDown' | 'keyUp', code: string, key: string, windowsVirtualKeyCode: number) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchKeyEvent', { type, code, key, windowsVirtualKeyCode, ...(type === 'keyDown' && key.length === 1 ? { text: key } : {}) });
  await cdp.detach();
}

const editorNotice = (page: Page, text: string) => page.locator('.macro-notice').filter({ hasText: text });

test('the key left of Z is recorded and played as usage 0x64; a media key is refused with a notice; a reload keeps it', async ({ page }) => {
  await openEditor(page);
  await page.getByTestId('macro-record').click();
  await physicalKey(page, 'keyDown', 'MediaPlayPause', 'MediaPlayPause', 179);
  await physicalKey(page, 'keyUp', 'MediaPlayPause', 'MediaPlayPause', 179);
  await expect(editorNotice(page, 'The mouse cannot play this key; it was not recorded')).toBeVisible();
  await physicalKey(page, 'keyDown', 'IntlBackslash', '<', 226);
  await physicalKey(page, 'keyUp', 'IntlBackslash', '<', 226);
  await page.getByTestId('macro-record').click();
  await expect(actions(page)).toHaveCount(5);
  await expect(page.getByTestId('macro-key-cell').nth(1)).toHaveText(/</);

  // What the mouse receives: the ISO key as its usage, no record of the media key.
  expect(await saveAndCommitted(page)).toEqual([
    [2, 4, true, 50],
    [2, 0x64, true, 50],
    [2, 0x64, false, 2],
  ]);
  await expect(editorNotice(page, 'Save successful')).toBeVisible();
  expect(await virtualMouse(page).problems()).toEqual([]);

  await page.reload();
  await expect(page.getByTestId('device-page')).toBeVisible();
  await openEditorOfFirst(page);
  await expect(page.getByTestId('macro-key-cell')).toHaveText([/A/, /</, /</]);
  const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)!), MACRO_KEY);
  expect(stored[0].actions.filter((a: { type: number }) => a.type === 1).map((a: { webCode: string }) => a.webCode)).toEqual(['KeyA', 'IntlBackslash', 'IntlBackslash']);
});

test('a key cell inserted and left unset is not saved', async ({ page }) => {
  await openEditor(page);
  await insertAfter(page, 0, 'Insert keyboard key');
  const before = (await virtualMouse(page).state()).macros.commits;
  await page.getByTestId('macro-save').click();
  await expect(editorNotice(page, 'A key or mouse button step has no key or button chosen')).toBeVisible();
  expect((await virtualMouse(page).state()).macros.commits).toBe(before);
  const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)!), MACRO_KEY);
  expect(stored[0].actions).toHaveLength(1);
});

test('a save the mouse does not acknowledge fails, the library marks the macro, and the next connect sends it', async ({ page }) => {
  await openEditor(page);
  const vm = virtualMouse(page);
  const held = (await vm.state()).macros.image;
  await page.getByTestId('macro-record').click();
  await page.keyboard.press('KeyQ');
  await page.getByTestId('macro-record').click();
  // The mouse answers no piece, as when it is pulled out while the image goes out.
  await vm.addFault({ kind: 'silent', command: 0x0d });
  await page.getByTestId('macro-save').click();
  await expect(page.locator('.macro-notice').filter({ hasText: 'The mouse did not receive the macros' })).toBeVisible();
  await expect(editorNotice(page, 'Save successful')).toHaveCount(0);
  expect((await vm.state()).macros.image).toEqual(held);
  // Not saved on the mouse: Exit asks, and the library marks the macro.
  await page.getByTestId('macro-exit').click();
  await exitDirectly(page);
  await expect(page.getByTestId('macro-row').first()).toHaveAttribute('data-unsent', 'true');
  await expect(page.getByTestId('macro-unsent')).toHaveAttribute('title', 'Not on the mouse yet');

  await vm.setFaults([]);
  const commits = (await vm.state()).macros.commits;
  await page.reload();
  await expect(page.getByTestId('device-page')).toBeVisible();
  await expect.poll(async () => (await vm.state()).macros.commits).toBeGreaterThan(commits);
  expect(await committedRecords(page)).toEqual([
    [2, 4, true, 50],
    [2, 0x14, true, 50],
    [2, 0x14, false, 2],
  ]);
  await page.locator('.mouse-key-tab').nth(3).click();
  await expect(page.getByTestId('macro-row')).toHaveCount(1);
  await expect(page.getByTestId('macro-unsent')).toHaveCount(0);
});

test('at 1530 x 865 Save and Exit stay on screen whatever the name, and Escape leaves the editor', async ({ page }) => {
  await page.setViewportSize({ width: 1530, height: 865 });
  // A stored name longer than the name boxes allow is refused with its macro.
  await openEditor(page, 'en_US', [STEPS, { ...STEPS, name: 'n'.repeat(256) }]);
  // The longest name the header could be handed: the name box's own limit is no guard for its layout.
  await page.locator('.macro-name-text').evaluate((el) => (el.textContent = 'W'.repeat(256)));
  for (const id of ['macro-save', 'macro-exit']) {
    const box = (await page.getByTestId(id).boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(1530);
  }
  await page.keyboard.press('Escape');
  await exitDirectly(page);
  await expect(page.getByTestId('macro-edit-overlay')).toHaveCount(0);
  await expect(page.getByTestId('macro-row')).toHaveText(['Steps']);
});

test('the Reset confirm opened and closed again and again leaves none of its elements behind', async ({ page }) => {
  await openEditor(page);
  const reset = page.getByTestId('macro-reset');
  const confirm = page.getByTestId('macro-reset-confirm');
  const toggle = async (times: number) => {
    for (let i = 0; i < times; i++) {
      await reset.click();
      await expect(confirm).toBeVisible();
      await reset.click();
      await expect(confirm).toHaveCount(0);
    }
  };
  const cdp = await page.context().newCDPSession(page);
  const nodes = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Memory.getDOMCounters')).nodes;
  };
  await toggle(3);
  const before = await nodes();
  await toggle(30);
  // Each open used to keep its dropdown (13 elements and texts) for as long as the page lived.
  expect(await nodes() - before).toBeLessThan(60);
});
