// The macro editor against the virtual mouse: actions inserted from the menu (a movement from its
// dialog, a delay, a captured key and a captured right button), a live recording of a click on
// the overlay, and the image the mouse commits after Save.
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { decodeMacroImage } from '../../testing/virtual-mouse/decoders';
import { openDevicePage, startInLanguage } from './helpers/app';

const MACRO_KEY = 'macro_20251124094022';

async function openEditor(page: Page, lang: 'en_US' | 'es_ES' = 'en_US') {
  await startInLanguage(page, lang);
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await page.addInitScript((key) => {
    if (sessionStorage.getItem('__e2eMacros')) return;
    sessionStorage.setItem('__e2eMacros', '1');
    localStorage.setItem(key, JSON.stringify([{ name: 'Steps', type: 0, actions: [{ id: 'k', type: 1, webCode: 'KeyA', keyChar: 'a', action: 'keydown' }] }]));
  }, MACRO_KEY);
  await openDevicePage(page);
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
  await actions(page).nth(i).hover();
  await actions(page).nth(i).locator('.add-action-after').getByTestId('macro-insert').click();
  await page.getByRole('menuitem', { name: item }).click();
}

async function committedRecords(page: Page) {
  await expect.poll(async () => (await virtualMouse(page).state()).macros.commits).toBeGreaterThan(0);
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
  await page.getByTestId('macro-save').click();
  expect(await committedRecords(page)).toEqual([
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
  await page.getByTestId('macro-save').click();
  // The delays merge into the record before them: key A 50, button down 50, button up.
  expect(await committedRecords(page)).toEqual([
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
