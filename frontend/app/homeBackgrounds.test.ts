import { describe, expect, it } from 'vitest';
import { cardColorsFor, HOME_BG_KEY, readHomeBackground } from './homeBackgrounds';

describe('cardColorsFor', () => {
  it.each([
    ['sea', '#1a365d', '#ff6b6b'],
    ['starry', '#1a1a3a', '#e1bee7'],
    ['jellyfish', '#0d1b2a', '#64b5f6'],
    ['fireworks', '#2d1b1b', '#ff7043'],
    ['particle', '#1a2d1a', '#81c784'],
    ['snow', '#a8e6cf', '#ff6b35'],
    ['constructor', '#1a1a3a', '#e1bee7'],
  ])('%s', (name, bgColor, shimmerColor) => {
    expect(cardColorsFor(name)).toEqual({ bgColor, shimmerColor });
  });
});

describe('readHomeBackground', () => {
  const store = (value: string | null) => ({ getItem: (k: string) => (k === HOME_BG_KEY ? value : null) });
  it.each([
    ['snow', 'snow'],
    [null, 'starry'],
    ['"snow"', 'starry'],
    ['Snow', 'starry'],
    ['', 'starry'],
  ])('stored %s gives %s', (stored, shown) => {
    expect(readHomeBackground(store(stored))).toBe(shown);
  });

  it('a storage that throws gives the default', () => {
    expect(readHomeBackground({ getItem: () => { throw new Error('denied'); } })).toBe('starry');
  });
});
