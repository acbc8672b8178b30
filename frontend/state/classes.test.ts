import { describe, expect, it } from 'vitest';
import { mergeClasses } from './classes';

describe('mergeClasses', () => {
  it.each([
    [['p-2', 'p-4'], 'p-4'],
    [['px-2 py-1', 'px-3'], 'py-1 px-3'],
    [['text-sm text-white', 'text-lg'], 'text-white text-lg'],
    [['text-white', 'text-[#0066ff]'], 'text-[#0066ff]'],
    [['flex', 'hidden'], 'hidden'],
    [['flex flex-col', 'flex-row'], 'flex flex-row'],
    [['hover:bg-red-500 bg-black', 'hover:bg-blue-500'], 'bg-black hover:bg-blue-500'],
    [['border border-white', 'border-2 border-dashed'], 'border-white border-2 border-dashed'],
    [['min-w-0 w-full', 'min-w-[250px]'], 'w-full min-w-[250px]'],
    [['callout-label callout-line', 'callout-label'], 'callout-line callout-label'],
    [['font-bold font-sans', 'font-normal'], 'font-sans font-normal'],
  ])('%j -> %s', (input, want) => expect(mergeClasses(...input)).toBe(want));

  it('takes conditional lists and maps', () => {
    expect(mergeClasses('a', ['b', false && 'c', null, ['d']], { e: true, f: false, 'p-1': 1 }, undefined, 'p-2')).toBe('a b d e p-2');
  });
});
