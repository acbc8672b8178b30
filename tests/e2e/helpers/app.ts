// Shared steps of the end-to-end tests: a simulated desktop host, the stored language, and
// opening the device page through the home page. Every helper is a plain function of the page.
import { expect, type Page } from '@playwright/test';
import { virtualMouse } from '../../../testing/virtual-mouse/playwright';

/** One call that the page made to the simulated host. */
export interface HostCall {
  cmd: string;
  args: unknown;
}

/**
 * Makes the page believe it runs in the desktop host: `__APP_HOST__` with the save dialog and
 * the text write, and an invoke channel that records every command and resolves with null.
 * Saved files land in `window.__hostFiles` (path -> text); the dialog answers `savePath`.
 * Call before `page.goto`.
 */
export async function simulateAppHost(page: Page, options: { savePath?: string | null } = {}): Promise<void> {
  await page.addInitScript((savePath) => {
    const w = window as unknown as Record<string, unknown>;
    const calls: { cmd: string; args: unknown }[] = [];
    const files: Record<string, string> = {};
    w.__hostCalls = calls;
    w.__hostFiles = files;
    w.__APP_HOST_INTERNALS__ = {
      invoke: (cmd: string, args: unknown) => {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? null)) });
        return Promise.resolve(null);
      },
    };
    w.__APP_HOST__ = {
      dialog: {
        save: (opts: unknown) => {
          calls.push({ cmd: 'dialog.save', args: opts });
          return Promise.resolve(savePath);
        },
      },
      fs: {
        writeTextFile: (path: string, text: string) => {
          calls.push({ cmd: 'fs.writeTextFile', args: { path } });
          files[path] = text;
          return Promise.resolve();
        },
      },
    };
  }, options.savePath === undefined ? '/tmp/export.json' : options.savePath);
}

/** The commands the page sent to the simulated host so far. */
export function hostCalls(page: Page): Promise<HostCall[]> {
  return page.evaluate(() => ((window as unknown as { __hostCalls?: HostCall[] }).__hostCalls ?? []).slice());
}

/** Files written through the simulated host's text write (path -> text). */
export function hostFiles(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => ({ ...((window as unknown as { __hostFiles?: Record<string, string> }).__hostFiles ?? {}) }));
}

/**
 * Starts the page in a language by storing it under "lang" before the first load only (later
 * reloads keep what the page itself stored). A plain browser reads "lang" at start.
 */
export async function startInLanguage(page: Page, code: 'es_ES' | 'en_US'): Promise<void> {
  await page.addInitScript((lang) => {
    if (sessionStorage.getItem('__e2eLangSet')) return;
    sessionStorage.setItem('__e2eLangSet', '1');
    localStorage.setItem('lang', lang);
  }, code);
}

/** The device cards of the home page. */
export function deviceCards(page: Page) {
  return page.getByTestId('device-card');
}

/** Opens the home page and waits until its first scans have settled on `cards` cards. */
export async function openHome(page: Page, cards?: number): Promise<void> {
  await page.goto('/');
  await expect(page.getByTestId('home-page')).toBeVisible();
  if (cards !== undefined) await expect(deviceCards(page)).toHaveCount(cards);
}

const configReads = async (page: Page, mouseId?: string) =>
  (await virtualMouse(page).log(mouseId)).filter((e) => e.command === 0x0e).length;

/**
 * Waits until the connect has finished: the mouse (`mouseId`, default the first) has received
 * more configuration reads (0x0E) than `before`, and the report listeners that the connect
 * installs 100 ms later are in place.
 */
export async function waitForConnect(page: Page, mouseId?: string, before = 0): Promise<void> {
  await expect.poll(() => configReads(page, mouseId), { timeout: 10_000 }).toBeGreaterThan(before);
  await page.waitForTimeout(250);
}

/**
 * From the home page (opened first if it is not shown), opens the device page through the
 * first card (or the `index`th) and waits until the device page is shown and this connect has
 * finished (`waitForConnect`, on the mouse `mouseId`).
 */
export async function openDevicePage(page: Page, index = 0, mouseId?: string): Promise<void> {
  if (!(await page.getByTestId('home-page').isVisible().catch(() => false))) await openHome(page);
  await expect(deviceCards(page).nth(index)).toBeVisible();
  const before = await configReads(page, mouseId);
  await deviceCards(page).nth(index).click();
  await expect(page.getByTestId('device-page')).toBeVisible();
  await expect(page.getByRole('tab').first()).toBeVisible();
  await waitForConnect(page, mouseId, before);
}

/** The device page's tab with the given text. */
export function tab(page: Page, name: string | RegExp) {
  return page.getByRole('tab', { name });
}
