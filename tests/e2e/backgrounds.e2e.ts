// The six home page backgrounds in the browser: each is picked from the background menu, draws
// a moving picture in an empty part of the page, and is still the choice after a reload.
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse } from '../../testing/virtual-mouse/playwright';
import { openHome, startInLanguage, within } from './helpers/app';

const BACKGROUNDS = [
  ['sea', 'Underwater World'],
  ['starry', 'Romantic Starry Sky'],
  ['jellyfish', 'Deep Sea Jellyfish'],
  ['fireworks', 'Fireworks'],
  ['particle', 'Particle Storm'],
  ['snow', 'Winter Snow'],
] as const;

/** A part of the window left of the centred content, where only the background shows. */
const SAMPLE = { x: 20, y: 180, width: 420, height: 640 };

interface Sample {
  colours: number;
  pixels: number[];
}

/** The sampled part of the window as the user sees it: its count of distinct colours and its pixels. */
async function sample(page: Page): Promise<Sample> {
  const png = (await page.screenshot({ clip: SAMPLE })).toString('base64');
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const rgba = ctx.getImageData(0, 0, img.width, img.height).data;
    const colours = new Set<number>();
    const pixels: number[] = [];
    for (let i = 0; i < rgba.length; i += 4 * 7) {
      const rgb = (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
      colours.add(rgb);
      pixels.push(rgb);
    }
    return { colours: colours.size, pixels };
  }, png);
}

function changedPixels(a: Sample, b: Sample): number {
  return a.pixels.filter((p, i) => p !== b.pixels[i]).length;
}

for (const [name, label] of BACKGROUNDS) {
  test(`the ${name} background is drawn, moves and survives a reload`, async ({ page }) => {
    await startInLanguage(page, 'en_US');
    await installVirtualMouse(page, { mice: [] });
    const problems: string[] = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await openHome(page);
    // Another background than the first (starry) first, so that the choice replaces a running scene.
    const other = name === 'snow' ? 'Underwater World' : 'Winter Snow';
    for (const choice of [other, label]) {
      await page.getByTestId('background-menu').click();
      // A click, not check(): the menu closes on the choice, so the radio may be gone before
      // its state could be read back on a slow machine; the menu's text tells the outcome.
      await page.getByRole('radio', { name: choice }).click();
      await expect(page.getByRole('radiogroup')).toBeHidden();
    }
    await expect(page.getByTestId('background-menu')).toHaveText(label);
    const scene = page.locator(`[data-background="${name}"]`);
    await expect(scene).toHaveCount(1);
    await expect(page.locator('[data-background]')).toHaveCount(1);
    await expect(page.locator('canvas')).toHaveCount(1);

    // A click on the scene launches a rocket; the other scenes ignore it.
    await page.mouse.click(230, 500);
    await page.mouse.move(240, 420, { steps: 8 });
    let first = await sample(page);
    await expect
      .poll(async () => (first = await sample(page)).colours, { message: 'distinct colours in the background' })
      .toBeGreaterThan(20);
    await expect
      .poll(async () => changedPixels(first, await sample(page)), { message: 'pixels changed since the first look', timeout: within(10_000) })
      .toBeGreaterThan(20);
    if (process.env.BACKGROUND_SHOTS) await page.screenshot({ path: `${process.env.BACKGROUND_SHOTS}/${name}.png` });

    await page.reload();
    await expect(page.getByTestId('background-menu')).toHaveText(label);
    await expect(page.locator(`[data-background="${name}"]`)).toHaveCount(1);
    expect(await page.evaluate(() => localStorage.getItem('ql-mouse-home-bg'))).toBe(name);
    expect(problems).toEqual([]);
  });
}
