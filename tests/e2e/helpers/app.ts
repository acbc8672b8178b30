// Shared steps of the end-to-end tests: a simulated desktop host, the stored language, and
// opening the device page through the home page. Every helper is a plain function of the page.
import { expect, type Page } from '@playwright/test';
import { virtualMouse } from '../../../testing/virtual-mouse/playwright';

/**
 * A time limit for a step that takes `ms` on a free machine, grown as the suite's own limits
 * are (playwright.config.ts measures the machine once and hands the factor to the workers).
 */
export function within(ms: number): number {
  const slowdown = Number(JSON.parse(process.env.E2E_MACHINE ?? '{}').slowdown ?? 1);
  return Math.round(ms * (Number.isFinite(slowdown) && slowdown > 1 ? slowdown : 1));
}

/**
 * Lets `ms` pass on the page's own clock, in `hops` timers each set once the previous one has
 * fired. Timers fire in the order of their due times, so every timer the page had set for at
 * most `ms` before this call (a debounce, a retry, a pause in a flow) has fired by the end,
 * however long a busy machine makes that take. Use it to let something the page was about to
 * do happen (or be seen not to happen) instead of sleeping for a guessed time.
 */
export async function pageTime(page: Page, ms: number, hops = 2): Promise<void> {
  await page.evaluate(
    async ([delay, count]) => {
      for (let i = 0; i < count; i++) await new Promise((resolve) => setTimeout(resolve, delay));
    },
    [ms, hops] as const,
  );
}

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

/** Opens the home page and waits until its first scan has shown `cards` cards. */
export async function openHome(page: Page, cards?: number): Promise<void> {
  await page.goto('/');
  await expect(page.getByTestId('home-page')).toBeVisible();
  if (cards !== undefined) await expect(deviceCards(page)).toHaveCount(cards);
}

/** Online-status requests (0xED) that one scan of the home page sends to each listed mouse. */
const ONLINE_CHECKS_PER_SCAN = 3;

/**
 * Waits until the mouse (`mouseId`, default the first) has received the online-status requests
 * of both scans the home page makes when it mounts: one at once and one about 300 ms later. A
 * card shows after the first, so a test that clears the mouse's log once the cards are there
 * and then counts requests waits for this first, or the second scan's requests land in its count.
 */
export async function waitForHomeScans(page: Page, mouseId?: string): Promise<void> {
  const onlineChecks = async () => (await virtualMouse(page).log(mouseId)).filter((e) => e.command === 0xed).length;
  await expect.poll(onlineChecks, { timeout: within(10_000) }).toBeGreaterThanOrEqual(2 * ONLINE_CHECKS_PER_SCAN);
}

const configReads = async (page: Page, mouseId?: string) =>
  (await virtualMouse(page).log(mouseId)).filter((e) => e.command === 0x0e).length;

/**
 * Waits until the connect has finished: the mouse (`mouseId`, default the first) has received
 * more configuration reads (0x0E) than `before`, and the report listeners that the connect
 * installs 100 ms after the read's answer are in place. The answer was due a few milliseconds
 * after the read, so the first 150 ms hop on the page's clock ends after it has been handled
 * (and the connect's 100 ms pause set); the second ends after that pause.
 */
export async function waitForConnect(page: Page, mouseId?: string, before = 0): Promise<void> {
  await expect.poll(() => configReads(page, mouseId), { timeout: within(10_000) }).toBeGreaterThan(before);
  await pageTime(page, 150, 2);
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

/**
 * Answers a macro overlay's exit prompt with "Exit directly" and waits for the prompt to go. The
 * prompt grows in with a transition; on a busy machine a click can fall while it still moves, its
 * press and release on two different spots, and no click reaches the button. Such a click is made
 * again; one that did reach it is never repeated (the prompt goes, and the wait sees it go).
 */
export async function exitDirectly(page: Page): Promise<void> {
  const button = page.getByTestId('macro-direct-exit');
  await expect(button).toBeVisible();
  await expect(async () => {
    if (await button.count()) await button.click({ timeout: within(2000) });
    await expect(button).toHaveCount(0, { timeout: within(3000) });
  }).toPass({ timeout: within(20000) });
}
