// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/react';
import { ManualFramePump } from './frame';
import { recordCanvases } from './recordingContext';
import { mountStarrySky, StarryBackground } from './StarryBackground';

afterEach(() => vi.unstubAllGlobals());

describe('StarryBackground', () => {
  it('renders the fixed full-window canvas with the sky gradient', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const { container, unmount } = render(<StarryBackground />);
    const canvas = container.querySelector('canvas')!;
    expect(canvas.style.position).toBe('fixed');
    expect(canvas.style.background).toContain('linear-gradient');
    unmount();
  });
});

describe('mountStarrySky', () => {
  it('works without matchMedia and visualViewport, and removes every listener it added', () => {
    vi.stubGlobal('matchMedia', undefined);
    recordCanvases();
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');
    const frames = new ManualFramePump();
    const canvas = document.createElement('canvas');
    Object.defineProperty(document.documentElement, 'clientWidth', { configurable: true, value: 640 });
    Object.defineProperty(document.documentElement, 'clientHeight', { configurable: true, value: 480 });

    const stop = mountStarrySky(canvas, { frames });
    expect(canvas.getContext).toHaveBeenCalledWith('2d', { alpha: false });
    expect(canvas.width).toBe(640);
    expect(frames.pending).toBe(1);
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(1);

    stop();
    expect(frames.pending).toBe(0);
    const names = (spy: typeof added) => spy.mock.calls.map((c) => c[0]).sort();
    expect(names(removed)).toEqual(names(added));
    expect(names(added)).toEqual(['mousemove', 'resize', 'touchmove']);
  });

  it('follows a change of the pixel ratio through the media query', () => {
    const listeners: (() => void)[] = [];
    vi.stubGlobal('matchMedia', (query: string) => ({
      media: query,
      addEventListener: (_: string, l: () => void) => listeners.push(l),
      removeEventListener: () => {},
    }));
    recordCanvases();
    const canvas = document.createElement('canvas');
    const stop = mountStarrySky(canvas, { frames: new ManualFramePump() });
    vi.stubGlobal('devicePixelRatio', 2);
    listeners.forEach((l) => l());
    expect(canvas.width).toBe(document.documentElement.clientWidth * 2);
    stop();
  });
});
