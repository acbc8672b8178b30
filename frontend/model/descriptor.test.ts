import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_KEY_SLOTS } from '../device/frames';
import { DEVICE_ID, defaultDescriptor, loadDefaultConfig, loadDescriptorFile } from './descriptor';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('descriptor chain', () => {
  it('loads the R5 defaults by DEVICE_ID', async () => {
    const d = (await loadDefaultConfig(DEVICE_ID))!;
    expect(d.keysLayout.map((e) => e.keyName)).toEqual(['leftButton', 'rightButton', 'middleButton', 'backward', 'forward', 'dpiButton']);
    expect(d.keys[5]).toMatchObject({ type: 0x21, code1: 0x55, keyName: 'dpi' });
    expect(d.config).toMatchObject({ report_rate: 3, dpi_index: 1 });
    expect(d.config).not.toHaveProperty('move_light_flag');
    expect(d.dpiConfig).toMatchObject({ min: 200, max: 24000, dpi_step: 50, defaultCount: 6, defaultSelected: 1 });
  });

  it.each(['', 'USB MOUSE', 'toString', '20251124094023'])('yields nothing for the id %j and logs it', async (id) => {
    await expect(loadDefaultConfig(id)).resolves.toBeUndefined();
    expect(console.error).toHaveBeenCalledWith('Failed to load mouse config:', expect.any(Error));
  });

  it('fails a missing descriptor file with the module error', async () => {
    await expect(loadDescriptorFile({ id: 'x', displayName: 'X', configFile: 'nope' })).rejects.toMatchObject({
      message: "Cannot find module './nope.json'",
      code: 'MODULE_NOT_FOUND',
    });
    expect(console.error).toHaveBeenCalledWith('Failed to load config for X:', expect.any(Error));
  });

  it('keeps the factory values whatever a caller does with what it was given', async () => {
    const first = (await loadDefaultConfig(DEVICE_ID))!;
    first.keys[1].code1 = 0x55;
    first.config.dpi1_value = 100;
    first.dpi[0].dpiValue = 100;
    expect(() => {
      (defaultDescriptor.DefaultProfile.mouseKeys[1] as { code1: number }).code1 = 9;
    }).toThrow(TypeError);
    const again = (await loadDefaultConfig(DEVICE_ID))!;
    expect([again.keys[1].code1, again.config.dpi1_value, again.dpi[0].dpiValue]).toEqual([0x02, 800, 800]);
    expect(again).toEqual({
      keysLayout: defaultDescriptor.keysLayout,
      keys: defaultDescriptor.DefaultProfile.mouseKeys,
      config: defaultDescriptor.DefaultProfile.defaultConfig,
      dpi: defaultDescriptor.dpi,
      dpiConfig: defaultDescriptor.dpiConfig,
    });
  });
});

describe('descriptor contents', () => {
  it('every button position has exactly one anchor and one default', () => {
    const { keysLayout, DefaultProfile } = defaultDescriptor;
    expect(keysLayout).toHaveLength(6);
    keysLayout.forEach((entry) => expect([entry.keyLeft, entry.keyRight].filter((v) => v !== null)).toHaveLength(1));
    expect(DefaultProfile.mouseKeys.map((k) => [k.index, k.keyValue])).toEqual([0, 1, 2, 3, 4, 5].map((i) => [i, i]));
  });

  it('its default buttons are the table the device link falls back to', () => {
    expect(defaultDescriptor.DefaultProfile.mouseKeys.map((k) => [k.type, k.code1, k.code2, k.code3])).toEqual(DEFAULT_KEY_SLOTS);
  });

  it('draws no first-line rotation and no second line for the middle and forward callouts', () => {
    for (const name of ['middleButton', 'forward']) {
      const entry = defaultDescriptor.keysLayout.find((e) => e.keyName === name)!;
      expect(entry).not.toHaveProperty('line1Rotate');
      expect(entry.line2Width).toBe(0);
    }
  });

  it('matches the DPI levels to the default configuration', () => {
    const { dpi, DefaultProfile, dpiConfig } = defaultDescriptor;
    const config = DefaultProfile.defaultConfig as unknown as Record<string, number>;
    dpi.forEach((level, i) => {
      expect(level).toMatchObject({ key: String(i), dpiIndex: i, dpiBgColor: level.dpiColor + '1a' });
      expect(config[`dpi${i + 1}_value`]).toBe(level.dpiValue);
    });
    expect(dpi[dpiConfig.defaultSelected]).toMatchObject({ key: '1', dpiValue: 1600 });
    expect(dpiConfig.sliderMarks).toEqual([200, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000, 22000, 24000]);
  });
});
