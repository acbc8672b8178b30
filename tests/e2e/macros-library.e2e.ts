// The macro tab against the virtual mouse: create with the wizard and record, bind by click
// (the left button refused), edit, delete with the bindings re-pointed, export and import. On
// the wire the macro image and its commit always come before the button table that points into it.
import { readFileSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { decodeMacroImage } from '../../testing/virtual-mouse/decoders';
import { hostCalls, hostFiles, openDevicePage, simulateAppHost, startInLanguage } from './helpers/app';

const MACRO_KEY = 'macro_20251124094022';
const PROFILE_KEY = 'ql_mouse_profiles_20251124094022';
const KEYS_CMD = 0x09;
const PIECE_CMD = 0x0d;
const COMMIT_CMD = 0x10;

interface StoredMacro {
  name: string;
  type: number;
  cycle?: number;
  active?: boolean;
  actions: { type: number; webCode: string; action: string; delay?: number }[];
}

const keyAction = (code: string, action: string) => ({ id: `${code}-${action}`, type: 1, webCode: code, keyChar: code.slice(-1).toLowerCase(), action });
const simple = (name: string, type = 0): StoredMacro => ({ name, type, actions: [keyAction('KeyA', 'keydown'), keyAction('KeyA', 'keyup')] });

/** Stores a macro list (any JSON, damaged ones included) and a profile list before the first load only. */
async function withMacros(page: Page, list: unknown[], profiles?: unknown[]) {
  await page.addInitScript(
    ([key, text, profileKey, profileText]) => {
      if (sessionStorage.getItem('__e2eMacros')) return;
      sessionStorage.setItem('__e2eMacros', '1');
      localStorage.setItem(key, text);
      if (profileText) localStorage.setItem(profileKey, profileText);
      // Inside the desktop host the language is kept under "language".
      localStorage.setItem('language', 'en_US');
    },
    [MACRO_KEY, JSON.stringify(list), PROFILE_KEY, profiles ? JSON.stringify(profiles) : ''] as const,
  );
}

async function openMacroTab(page: Page, list?: unknown[], profiles?: unknown[]) {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  if (list) await withMacros(page, list, profiles);
  await openDevicePage(page);
  await page.getByRole('tab', { name: 'Macro', exact: true }).click();
  await expect(page.getByTestId('macro-tab')).toBeVisible();
}

const rows = (page: Page) => page.getByTestId('macro-row');
const stored = (page: Page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]') as StoredMacro[], MACRO_KEY);
const notice = (page: Page, text: string) => page.locator('.macro-notice').filter({ hasText: text });
const commands = async (page: Page) => (await virtualMouse(page).log()).map((e) => e.command);

/** The image the mouse committed, decoded. */
async function committedImage(page: Page) {
  const decoded = decodeMacroImage((await virtualMouse(page).state()).macros.image);
  expect(decoded.errors).toEqual([]);
  return decoded.macros;
}

/** Waits for a button table after an image and its commit; gives the mouse's slots. */
async function expectImageThenTable(page: Page) {
  await expect.poll(async () => (await commands(page)).includes(KEYS_CMD)).toBe(true);
  const log = await commands(page);
  const commit = log.indexOf(COMMIT_CMD);
  expect(log.indexOf(PIECE_CMD)).toBeGreaterThanOrEqual(0);
  expect(commit).toBeGreaterThanOrEqual(0);
  expect(log.indexOf(KEYS_CMD)).toBeGreaterThan(commit);
  expect(await virtualMouse(page).problems()).toEqual([]);
  return (await virtualMouse(page).state()).keys;
}

test.describe('macro library', () => {
  test('a recorded macro reaches the mouse and binds to the right button; the left button refuses', async ({ page }) => {
    await openMacroTab(page);
    await expect(page.getByTestId('macro-export')).toBeDisabled();
    await page.getByTestId('macro-create').click();
    const nameStep = page.getByTestId('macro-name-step');
    await nameStep.press('Enter');
    await expect(nameStep).toBeVisible();
    await nameStep.fill('Burst');
    await nameStep.press('Enter');
    await page.getByTestId('macro-type-card-0').click();

    await virtualMouse(page).clearLog();
    await page.getByTestId('macro-record').click();
    await page.keyboard.down('KeyA');
    await page.keyboard.down('KeyA'); // an automatic repeat is not recorded
    await page.keyboard.up('KeyA');
    await page.getByTestId('macro-record').click();
    await expect(page.getByTestId('macro-record')).toHaveText('Resume');
    await expect(page.getByTestId('macro-action')).toHaveCount(3);

    await page.getByTestId('macro-save').click();
    await expect(notice(page, 'Save successful')).toBeVisible();
    await expect.poll(async () => (await virtualMouse(page).state()).macros.commits).toBe(1);
    const [burst] = await committedImage(page);
    expect(burst!.records.map((r) => r.kind !== 6 && [r.code, r.press, r.delay])).toEqual([[4, true, 50], [4, false, 2]]);
    await page.getByTestId('macro-exit').click();
    await expect(page.getByTestId('macro-wizard')).toHaveCount(0);
    await expect(rows(page)).toHaveText(['Burst']);

    await page.getByTestId('key-callout-1').click();
    await virtualMouse(page).clearLog();
    await rows(page).first().click();
    await expect.poll(async () => (await virtualMouse(page).state()).keys[1]).toEqual([0x70, 0, 1, 0]);
    await expect(page.getByTestId('key-callout-1')).toHaveText('Burst');

    await rows(page).first().dragTo(page.getByTestId('key-callout-4'));
    await expect.poll(async () => (await virtualMouse(page).state()).keys[4]).toEqual([0x70, 0, 1, 0]);

    await page.getByTestId('key-callout-0').click();
    await virtualMouse(page).clearLog();
    await rows(page).first().click();
    await expect(notice(page, 'Left button modification not allowed')).toBeVisible();
    expect(await commands(page)).toEqual([]);
  });

  test('edit refreshes the binding and delete re-points the later one, image before table', async ({ page }) => {
    await openMacroTab(page, [simple('A'), simple('B'), simple('C')]);
    for (const [callout, row] of [[1, 1], [2, 2]]) {
      await page.getByTestId(`key-callout-${callout}`).click();
      await rows(page).nth(row).click();
    }
    await expect.poll(async () => (await virtualMouse(page).state()).keys[2]).toEqual([0x70, 2, 1, 0]);

    await virtualMouse(page).clearLog();
    await rows(page).nth(2).getByTestId('macro-edit').click();
    await page.getByTestId('macro-type-2').click();
    await page.getByTestId('macro-save').click();
    expect((await expectImageThenTable(page))[2]).toEqual([0x70, 2, 1, 2]);
    await page.getByTestId('macro-exit').click();

    await virtualMouse(page).clearLog();
    await rows(page).nth(1).getByTestId('macro-delete').click();
    const keys = await expectImageThenTable(page);
    expect(keys.slice(1, 3)).toEqual([[0x20, 2, 0, 0], [0x70, 1, 1, 2]]);
    expect(await committedImage(page)).toHaveLength(2);
    await expect(rows(page)).toHaveText(['A', 'C']);
    await expect(page.getByTestId('key-callout-1')).toHaveText('Right button');
    expect((await stored(page)).map((m) => m.name)).toEqual(['A', 'C']);
  });

  test('export writes the first visible macro through the host; import checks the file and adds under a free name', async ({ page }) => {
    await simulateAppHost(page, { savePath: '/tmp/out/macro.json' });
    await openMacroTab(page, [simple('Jump'), simple('a/b:c', 2)]);
    await page.getByTestId('macro-export').click();
    await expect.poll(async () => Object.keys(await hostFiles(page))).toEqual(['/tmp/out/macro.json']);
    const save = (await hostCalls(page)).find((c) => c.cmd === 'dialog.save');
    expect(save?.args).toEqual({ defaultPath: 'macro_Jump.json', filters: [{ name: 'JSON', extensions: ['json'] }] });
    const written = JSON.parse((await hostFiles(page))['/tmp/out/macro.json']);
    expect(written).toEqual({ name: 'Jump', type: 0, actions: simple('Jump').actions });
    expect((await stored(page)).map((m) => !!m.active)).toEqual([true, false]);

    await virtualMouse(page).clearLog();
    const input = page.getByTestId('macro-import-file');
    const fixture = 'tests/e2e/fixtures/macro-jump.json';
    await input.setInputFiles(fixture);
    await input.setInputFiles(fixture);
    await expect(rows(page)).toHaveText(['Jump', 'a/b:c', 'Jump (1)', 'Jump (2)']);
    const list = await stored(page);
    expect(list.map((m) => !!m.active)).toEqual([false, false, false, true]);
    expect(list[2].cycle).toBe(JSON.parse(readFileSync(fixture, 'utf8')).cycle);
    expect(list[2].actions.filter((a) => a.type === 6).map((a) => [a.webCode, a.delay])).toEqual([
      ['{x:-15,y:15}', 10], ['{x:-15,y:5}', 10], ['{x:-10,y:0}', 80],
    ]);
    await expect.poll(async () => (await committedImage(page)).length).toBe(4);

    await input.setInputFiles('tests/e2e/fixtures/macro-bad-code.json');
    await expect(notice(page, 'Import fail')).toContainText('Error type');
    await input.setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('{}') });
    await expect(notice(page, 'Fail type error')).toBeVisible();
    await expect(rows(page)).toHaveCount(4);
  });

  test('with 32 macros Create and Import are disabled', async ({ page }) => {
    await openMacroTab(page, Array.from({ length: 32 }, (_, i) => simple(`M${i}`)));
    await expect(rows(page)).toHaveCount(32);
    await expect(page.getByTestId('macro-create')).toBeDisabled();
    await expect(page.getByTestId('macro-import')).toBeDisabled();
    await page.getByTestId('key-settings-page').getByRole('textbox').first().fill('m3');
    await expect(rows(page)).toHaveText(['M3', 'M30', 'M31']);
  });

  test('an edit reaches the bindings of every stored profile, so a switch plays the new type', async ({ page }) => {
    const factory = [
      [0x20, 1, 'leftButton', '102_left'], [0x20, 2, 'rightButton', '104_right'], [0x20, 4, 'middleButton', '105_middle'],
      [0x20, 8, 'backward', '107_back'], [0x20, 16, 'forward', '106_forward'], [0x21, 85, 'dpi', '110_dpi'],
    ] as const;
    const keys = factory.map(([type, code1, keyName, lang], i) => ({ index: i, keyValue: i, keyName, lang, type, code1, code2: 0, code3: 0 }));
    const config = { report_rate: 3, dpi_index: 1, dpi_flag: 6, dpi_count: 6, dpi1_value: 800, dpi2_value: 1600, dpi3_value: 2400, dpi4_value: 3200, dpi5_value: 5000, dpi6_value: 12000, scroll_flag: 0, lod_value: 1, sensor_flag: 0, key_respond: 8, sleep_light: 20, wakeup_flag: 1, highspeed_mode: 0, lighting_effect: 0 };
    const boundToB = keys.map((k, i) => (i === 2 ? { ...k, type: 0x70, code1: 1, code2: 1, code3: 0, keyName: 'B' } : k));
    await openMacroTab(page, [simple('A'), simple('B')], [
      { name: 'onboardConfig', active: true, mouseKeys: keys, defaultConfig: config },
      { name: 'Other', active: false, mouseKeys: boundToB, defaultConfig: config },
    ]);
    await rows(page).nth(1).getByTestId('macro-edit').click();
    await page.getByTestId('macro-type-2').click();
    await page.getByTestId('macro-save').click();
    await expect(notice(page, 'Save successful')).toBeVisible();
    await page.getByTestId('macro-exit').click();
    const storedProfiles = () => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]'), PROFILE_KEY);
    await expect.poll(async () => (await storedProfiles())[1].mouseKeys[2].code3).toBe(2);

    await virtualMouse(page).clearLog();
    await page.getByTestId('profile-row').nth(1).locator('.profile-row-name').click();
    await expect.poll(async () => (await virtualMouse(page).state()).keys[2]).toEqual([0x70, 1, 1, 2]);
  });

  test('a damaged stored list keeps its usable macros; the library renders', async ({ page }) => {
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const damaged = [null, simple('A'), {}, 3, { ...simple('B'), name: { x: 1 } }, simple('C')];
    await openMacroTab(page, damaged);
    await expect(rows(page)).toHaveText(['A', 'C']);
    expect((await stored(page)).map((m) => m.name)).toEqual(['A', 'C']);
    expect(await page.evaluate((key) => localStorage.getItem(`${key}.bak`), MACRO_KEY)).toBe(JSON.stringify(damaged));
    expect(errors).toEqual([]);
  });

  test('a macro file with a key the code tables do not hold is refused; a long delay is cut to 16000 ms', async ({ page }) => {
    await openMacroTab(page, [simple('A')]);
    const input = page.getByTestId('macro-import-file');
    const text = (actions: object[]) => Buffer.from(JSON.stringify({ name: 'Slow', type: 0, actions }));
    await input.setInputFiles({ name: 'bad.json', mimeType: 'application/json', buffer: text([{ id: 1, type: 1, webCode: 'KeyQQ', action: 'keydown' }]) });
    await expect(notice(page, 'Import fail')).toContainText('Error type');
    const slow = [keyAction('KeyA', 'keydown'), { id: 1, type: 2, webCode: '', action: 'time', delay: 70000 }, keyAction('KeyA', 'keyup')];
    await input.setInputFiles({ name: 'slow.json', mimeType: 'application/json', buffer: text(slow) });
    await expect(rows(page)).toHaveText(['A', 'Slow']);
    expect((await stored(page))[1].actions.map((a) => a.delay)).toEqual([undefined, 16000, undefined]);
  });
});
