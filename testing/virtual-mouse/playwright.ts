// The Playwright door: `installVirtualMouse(page, options)` adds the init script that puts the
// virtual mouse in the page, and `virtualMouse(page)` gives typed calls of its control object.
// The script is bundled once per test process from shim.ts.
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';
import { rolldown } from 'rolldown';
import type { VirtualMouseControl } from './control';
import type { VirtualHidOptions } from './hid';

const GLOBAL_NAME = '__virtualMouseShim';
let bundled: Promise<string> | undefined;

/** The init script's code (an IIFE that defines `__virtualMouseShim.installShim`). */
export function shimBundle(): Promise<string> {
  bundled ??= (async () => {
    const input = fileURLToPath(new URL('./shim.ts', import.meta.url));
    const build = await rolldown({ input, platform: 'browser', logLevel: 'warn' });
    try {
      const { output } = await build.generate({ format: 'iife', name: GLOBAL_NAME });
      return output[0].code;
    } finally {
      await build.close();
    }
  })();
  return bundled;
}

/**
 * Puts the virtual mouse in place of `navigator.hid` in every page the test opens from now on
 * (call it before `page.goto`). `options` shape the room at the first page of the tab; after
 * that the room lives on in the tab's sessionStorage across reloads.
 */
export async function installVirtualMouse(page: Page, options: VirtualHidOptions = {}): Promise<void> {
  const code = await shimBundle();
  await page.addInitScript({ content: `${code}\n${GLOBAL_NAME}.installShim(${JSON.stringify(options)});` });
}

/** `VirtualMouseControl` with every operation made a promise over `page.evaluate`. */
export type VirtualMouseClient = {
  [K in keyof VirtualMouseControl]: (...args: Parameters<VirtualMouseControl[K]>) => Promise<ReturnType<VirtualMouseControl[K]>>;
};

/** Typed calls of `window.__virtualMouse` in the page's current document. */
export function virtualMouse(page: Page): VirtualMouseClient {
  return new Proxy({} as VirtualMouseClient, {
    get: (_target, name) => {
      if (typeof name !== 'string') return undefined;
      return (...args: unknown[]) =>
        page.evaluate(
          ([op, list]) => {
            const control = window.__virtualMouse as unknown as Record<string, (...a: unknown[]) => unknown> | undefined;
            if (!control) throw new Error('virtual mouse: not installed in this page (call installVirtualMouse before page.goto)');
            const fn = control[op];
            if (typeof fn !== 'function') throw new Error(`virtual mouse: no operation "${op}"`);
            return fn(...list);
          },
          [name, args] as [string, unknown[]],
        );
    },
  });
}
