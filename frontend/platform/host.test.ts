// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  contentDeliveryBase,
  detectPlatform,
  getAssetBase,
  getProductImage,
  getProductName,
  getQueryParam,
  getStartPageUrl,
  IPC_SHELL_BRIDGE,
  isIpcShell,
  isWebViewShell,
} from './host';

const w = window as unknown as Record<string, unknown>;
// Under the test runner the window's process object is the runner's own: mark it, never replace it.
const versions = process.versions as Record<string, string | undefined>;

afterEach(() => {
  for (const key of ['__APP_HOST__', IPC_SHELL_BRIDGE, 'require']) delete w[key];
  delete versions['ipc-shell'];
  vi.unstubAllGlobals();
});

describe('detectPlatform', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', '', 'mac'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0)', '', 'mac'],
    ['', 'MacIntel', 'mac'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', '', 'windows'],
    ['', 'Win32', 'windows'],
    ['Windows but also Mac', '', 'mac'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Linux x86_64', 'other'],
    [undefined, undefined, 'other'],
  ])('%s / %s -> %s', (userAgent, platform, want) => {
    vi.stubGlobal('navigator', { userAgent, platform });
    expect(detectPlatform()).toBe(want);
  });

  it('is unknown without a navigator', () => {
    vi.stubGlobal('navigator', undefined);
    expect(detectPlatform()).toBe('unknown');
  });
});

describe('getQueryParam', () => {
  it.each([
    ['?productName=VORNAX08', 'VORNAX08'],
    ['?productName=', null],
    ['?other=1', null],
    ['?productName=My%2520Mouse', 'My Mouse'],
    ['?productName=100%2525', '100%'],
    ['?productName=50%25', '50%'],
    ['?productName=%E4%BD%A0', '你'],
  ])('%s -> %s', (search, want) => expect(getQueryParam('productName', search)).toBe(want));
});

describe('getStartPageUrl', () => {
  it.each([
    ['file:///D:/app/sub/index.html?productName=x#top', 'file:///D:/app/sub/index.html'],
    ['file:///D:/app/', 'file:///D:/app/index.html'],
    ['http://127.0.0.1:4174/index.html', null],
    ['vornax://localhost/index.html', null],
    ['not a url', null],
  ])('%s -> %s', (href, want) => expect(getStartPageUrl(href)).toBe(want));
});

describe('shells, asset base and product picture', () => {
  it('plain browser: empty default base, the picture on the page origin', () => {
    expect([isWebViewShell(), isIpcShell(), getAssetBase()]).toEqual([false, false, '']);
    expect(getProductImage('20251124094022', 'white')).toBe('/products/mouse.png');
  });

  it('web-view shell: empty base', () => {
    w.__APP_HOST__ = {};
    expect([isWebViewShell(), getAssetBase(), getProductImage('20251124094022')]).toEqual([true, '', '/products/mouse.png']);
  });

  it.each([
    ['bridge', () => (w[IPC_SHELL_BRIDGE] = {})],
    ['module loader', () => (w.require = () => ({}))],
    ['version record', () => (versions['ipc-shell'] = '1.0')],
    ['user agent', () => vi.stubGlobal('navigator', { userAgent: 'Mozilla/5.0 IpcShell/3.1', platform: '' })],
  ])('IPC shell by its %s wins over the web-view shell', (_sign, mark) => {
    w.__APP_HOST__ = {};
    mark();
    expect([isIpcShell(), getAssetBase()]).toEqual([true, './']);
    expect(getProductImage('20251124094022')).toBe('.//products/mouse.png');
  });

  it('only the one device has a picture', () => {
    expect(getProductImage('other', 'black')).toBeUndefined();
  });

  it.each([
    [undefined, ''],
    ['', ''],
    ['https://cdn.example/app/', 'https://cdn.example/app/'],
    ['https://cdn.example/app', 'https://cdn.example/app/'],
  ])('content-delivery base %s -> %s', (raw, want) => expect(contentDeliveryBase(raw)).toBe(want));

  it('never makes a protocol-relative picture address', () => {
    vi.stubEnv('VITE_ASSET_BASE', '/');
    expect(getProductImage('20251124094022')).toBe('/products/mouse.png');
    vi.unstubAllEnvs();
  });

  it.each([[''], ['R5'], [undefined]])('product name for %s', (name) => expect(getProductName(name, 1)).toBe('VORNAX08'));
});
