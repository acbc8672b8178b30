// The init-script door of the virtual mouse: a page that uses the plain WebHID API sees the
// mice, the chooser, the replies and unsolicited reports, and the unplug with its reload, and
// the room survives that reload.
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';

const PROBE = '/__fixtures__/vm-webhid.html';

async function openProbe(page: Page) {
  await page.goto(PROBE);
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'yes');
}

const identityRequest = [0x55, 0x52, 0x01, ...new Array(61).fill(0)];
const lightRequest = [0x55, 0x21, 0x01, 0x00, 0x03, 0, 0, 0, 0, 0, 5, ...new Array(53).fill(0)];

test('a WebHID page sees the virtual mouse, its reports and its unplug', async ({ page }) => {
  await installVirtualMouse(page, {
    mice: [{ preset: 'wired' }, { preset: 'foreign' }, { id: 'rx', preset: 'receiver', granted: false }],
  });
  await openProbe(page);
  const vm = virtualMouse(page);
  const devices = page.locator('#devices li');
  const reports = page.locator('#reports li');
  await expect(devices).toHaveText(['a8a4:2255 R5 Wired vendor', 'f0f:1 Other Mouse']);

  // The chooser, scripted: the receiver is granted and joins the permitted list.
  await vm.setChooser({ mouse: 'rx' });
  expect(await page.evaluate(() => (window as unknown as { probe: { request(f: object[]): Promise<string[]> } })
    .probe.request([{ usagePage: 0xff01, usage: 0x10 }]))).toEqual(['a8a5:2255']);

  // A command and its reply, then an unsolicited status report.
  const send = (payload: number[]) =>
    page.evaluate((p) => (window as unknown as { probe: { send(p: number[]): Promise<void> } }).probe.send(p), payload);
  await send(identityRequest);
  const identityHex = [...'20251124094022'].map((c) => c.charCodeAt(0).toString(16)).join(' ');
  await expect(reports.first()).toContainText(`0: aa 52 01 00 00 00 00 00 01 ${identityHex}`);
  await vm.sendStatus({ dpi_index: 3 });
  await expect(reports.nth(1)).toContainText('0: aa fa 00 00 00 00 00 00 00 04 04');
  await send(lightRequest);
  await expect.poll(async () => (await vm.state()).lighting).toBe(5);

  // Unplug: the page hears it and reloads; the room outlives the reload.
  const reloaded = page.waitForEvent('load');
  await vm.unplug();
  await reloaded;
  await expect(page.locator('body')).toHaveAttribute('data-ready', 'yes');
  await expect(devices).toHaveText(['f0f:1 Other Mouse', 'a8a5:2255 R5 Receiver vendor']);
  expect((await vm.state('wired')).lighting).toBe(5);
  expect((await vm.log('wired')).map((e) => e.command)).toEqual([0x52, 0x21]);
  expect(await vm.problems('wired')).toEqual([]);

  // Plugging it in again reloads the page once more and lists it.
  const again = page.waitForEvent('load');
  await vm.plug('wired');
  await again;
  await expect(devices).toHaveText(['a8a4:2255 R5 Wired vendor', 'f0f:1 Other Mouse', 'a8a5:2255 R5 Receiver vendor']);
});
