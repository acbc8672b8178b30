// The DPI tab against the virtual mouse: values committed by Enter (rounded, then clamped), the
// level radios, the restore button's exact configuration frame, and the mouse's own level
// reports moving the selection.
import { expect, test, type Page } from '@playwright/test';
import { decodeConfig, FACTORY_CONFIG } from '../../testing/virtual-mouse';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { openDevicePage, pageTime, tab } from './helpers/app';

const CONFIG_WRITE = 0x0f;

async function openDpiTab(page: Page, config: Partial<typeof FACTORY_CONFIG> = {}) {
  await installVirtualMouse(page, { mice: [{ preset: 'wired', state: { config } }] });
  await openDevicePage(page);
  await tab(page, 'DPI').click();
  await expect(page.locator('[data-tab="mousedpi"] .dpi-level')).toHaveCount(6);
}

/** The configuration frames the page wrote so far, decoded. */
async function configWrites(page: Page) {
  const log = await virtualMouse(page).log();
  return log.filter((e) => e.command === CONFIG_WRITE).map((e) => ({ bytes: e.bytes, config: decodeConfig(e.bytes) }));
}

const levelBox = (page: Page, level: number) => page.getByLabel(`DPI ${level} value`, { exact: true });

test.describe('DPI page', () => {
  test('Enter in the selected box writes the value rounded to the step, then clamped', async ({ page }) => {
    await openDpiTab(page);
    const box = levelBox(page, 2);
    for (const [typed, written] of [
      ['1625', 1650],
      ['1624', 1600],
      ['30000', 24000],
      ['0', 200],
    ] as const) {
      await box.fill(typed);
      await box.press('Enter');
      await expect.poll(async () => (await configWrites(page)).at(-1)?.config.dpi2_value).toBe(written);
      await expect(box).toHaveValue(String(written));
    }
    const last = (await configWrites(page)).at(-1)!.config;
    expect(last).toMatchObject({ ...FACTORY_CONFIG, dpi2_value: 200, move_light_flag: 0 });
    expect(await virtualMouse(page).problems()).toEqual([]);
  });

  test('the other levels are read-only', async ({ page }) => {
    await openDpiTab(page);
    await expect(levelBox(page, 1)).toHaveAttribute('readonly', '');
    await expect(levelBox(page, 2)).not.toHaveAttribute('readonly', '');
  });

  test('leaving a box commits: Enter then leaving writes twice, a read-only box writes the selected value, an emptied box shows its value again', async ({ page }) => {
    await openDpiTab(page);
    const writes = async () => (await configWrites(page)).map((w) => w.config.dpi2_value);
    const box = levelBox(page, 2);
    await box.fill('1625');
    await box.press('Enter');
    await box.blur();
    await expect.poll(writes).toEqual([1650, 1650]);

    await levelBox(page, 4).focus();
    await levelBox(page, 4).blur();
    await expect.poll(writes).toEqual([1650, 1650, 1650]);

    await box.fill('');
    await box.blur();
    await expect.poll(writes).toEqual([1650, 1650, 1650, 1650]);
    await expect(box).toHaveValue('1650');
    expect((await configWrites(page)).at(-1)!.config).toMatchObject({ ...FACTORY_CONFIG, dpi2_value: 1650, move_light_flag: 0 });
  });

  test('a keyboard step on the slider commits the selected level', async ({ page }) => {
    await openDpiTab(page);
    const thumb = page.locator('[data-tab="mousedpi"] .mantine-Slider-thumb');
    await thumb.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await expect.poll(async () => (await configWrites(page)).at(-1)?.config.dpi2_value).toBe(1700);
    await expect(levelBox(page, 2)).toHaveValue('1700');
  });

  test('choosing a level writes the record with only the level index changed', async ({ page }) => {
    await openDpiTab(page);
    await page.getByRole('radio', { name: 'DPI 4', exact: true }).check();
    await expect.poll(async () => (await virtualMouse(page).state()).config.dpi_index).toBe(3);
    const last = (await configWrites(page)).at(-1)!.config;
    expect(last).toMatchObject({ ...FACTORY_CONFIG, dpi_index: 3 });
    await expect(levelBox(page, 4)).toHaveValue('3200');
    await expect(page.locator('.dpi-level[data-selected] .dpi-level-caption')).toHaveText('Current DPI');
  });

  test('restore writes the descriptor levels with the second in force, byte for byte', async ({ page }) => {
    await openDpiTab(page, {
      dpi_index: 4,
      dpi_count: 5,
      dpi1_value: 400,
      dpi5_value: 7000,
      report_rate: 2,
      lighting_effect: 3,
      scroll_flag: 1,
      sleep_light: 10,
    });
    await page.getByRole('button', { name: 'Restore default settings' }).click();
    await expect.poll(async () => (await configWrites(page)).length).toBeGreaterThan(0);

    const expected = new Array<number>(64).fill(0);
    expected.splice(0, 8, 0x55, 0x0f, 0x01, 0x0a, 0x2f, 0x01, 0x01, 0x01);
    // lighting 3, rate index 2 + 1, six levels, level index 1 + 1, then 800 … 12000 low byte first.
    expected.splice(9, 4, 3, 3, 6, 2);
    [800, 1600, 2400, 3200, 5000, 12000].forEach((v, i) => expected.splice(13 + 2 * i, 2, v & 0xff, v >> 8));
    // wheel reversed, lift-off 1, sensor 0, key response 8, sleep 10, high speed 0, wake-up 1 in the high nibble.
    expected.splice(48, 7, 1, 1, 0, 8, 10, 0, 0x10);
    expect((await configWrites(page)).at(-1)!.bytes).toEqual(expected);

    await expect(levelBox(page, 2)).toHaveValue('1600');
    await expect(levelBox(page, 5)).toHaveValue('5000');
  });

  test('entering the tab again takes the levels from the record the performance panel merged', async ({ page }) => {
    await openDpiTab(page);
    // The mouse's third level changes behind the page; a polling-rate write re-reads it.
    await virtualMouse(page).setState({ config: { dpi3_value: 4000 } });
    await tab(page, 'Performance').click();
    await page.locator('[data-tab="mouseconfig"] .setting-card').nth(2).getByRole('radio', { name: 'Reverse' }).check();
    await expect.poll(async () => (await configWrites(page)).at(-1)?.config.scroll_flag).toBe(1);
    await tab(page, 'DPI').click();
    await expect(levelBox(page, 3)).toHaveValue('4000');
  });

  test('the slider row lines up: (Slow) and (Fast) beside the track, marks above it, all in the panel', async ({ page }) => {
    await openDpiTab(page);
    const panel = await page.locator('[data-tab="mousedpi"]').boundingBox();
    const row = page.locator('[data-tab="mousedpi"] .dpi-slider-row');
    const track = await row.locator('.mantine-Slider-track').boundingBox();
    const label = await row.locator('.dpi-mark-label').first().boundingBox();
    const middle = (b: { y: number; height: number }) => b.y + b.height / 2;
    for (const end of await row.locator(':scope > span').all()) {
      expect(Math.abs(middle((await end.boundingBox())!) - middle(track!))).toBeLessThanOrEqual(3);
    }
    expect(label!.y + label!.height).toBeLessThanOrEqual(track!.y);
    expect(track!.y + track!.height).toBeLessThanOrEqual(panel!.y + panel!.height);
  });

  test('a level chosen on the mouse moves the selection; a level that does not exist writes nothing', async ({ page }) => {
    await openDpiTab(page);
    const vm = virtualMouse(page);
    await vm.sendStatus({ dpi_index: 4 });
    await expect(levelBox(page, 5)).not.toHaveAttribute('readonly', '');
    await expect(page.locator('.dpi-level').nth(4)).toHaveAttribute('data-selected', 'true');
    await expect(page.locator('.dpi-level[data-selected] .dpi-level-caption')).toHaveText('Current DPI');

    // Status byte 0 reports level −1: no level is selected and the slider shows 800.
    await vm.sendStatus({ dpi_index: -1 });
    await expect(page.locator('.dpi-level[data-selected]')).toHaveCount(0);
    const writes = (await configWrites(page)).length;
    const thumb = page.locator('[data-tab="mousedpi"] .mantine-Slider-thumb');
    await expect(thumb).toHaveAttribute('aria-valuenow', '800');
    await thumb.focus();
    await page.keyboard.press('ArrowRight');
    await levelBox(page, 3).focus();
    await levelBox(page, 3).blur();
    await pageTime(page, 200);
    expect((await configWrites(page)).length).toBe(writes);
  });
});
