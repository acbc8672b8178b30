// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/react';
import { ManualFramePump } from './frame';
import { ParticleBackground } from './ParticleBackground';
import { buildWaveGrid, makeParticleWave, MAX_POINTS, wavePointSize } from './particleWave';
import { PointRenderer, setProjection } from './PointRenderer';
import { sizeBox } from './recordingContext';

interface GlCall {
  name: string;
  args: unknown[];
}

/** A WebGL stand-in that records calls; `fail` makes shaders or the link fail. */
function fakeGl(fail: 'compile' | 'link' | null = null) {
  const calls: GlCall[] = [];
  const lost = vi.fn();
  const special: Record<string, (...a: unknown[]) => unknown> = {
    getShaderParameter: () => fail !== 'compile',
    getProgramParameter: () => fail !== 'link',
    getShaderInfoLog: () => 'bad shader',
    getProgramInfoLog: () => 'bad link',
    getUniformLocation: (_p, name) => ({ name }),
    getAttribLocation: (_p, name) => (name === 'a_position' ? 0 : 1),
    createShader: () => ({}),
    createProgram: () => ({}),
    createBuffer: () => ({}),
    getExtension: () => ({ loseContext: lost }),
  };
  const gl = new Proxy({} as Record<string, unknown>, {
    get(_t, key: string) {
      if (/^[A-Z_]+$/.test(key)) return key;
      return (...args: unknown[]) => {
        calls.push({ name: key, args });
        return special[key]?.(...args);
      };
    },
  });
  const of = (name: string) => calls.filter((c) => c.name === name);
  return { gl, calls, of, lost };
}

function setup(width = 1530, height = 865, ratio = 1, fail: 'compile' | 'link' | null = null) {
  const fake = fakeGl(fail);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(fake.gl as never);
  const box = document.createElement('div');
  document.body.appendChild(box);
  sizeBox(box, width, height);
  const frames = new ManualFramePump();
  let clock = 50_000;
  const make = () => makeParticleWave(box, { frames, now: () => clock, pixelRatio: () => ratio });
  return { box, frames, fake, make, advance: (ms: number) => (clock += ms) };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the wave grid', () => {
  it.each([
    [1530, 865, 142, 707.5144508670521],
    [400, 400, 80, 400],
    [1000, 800, 100, 500],
    [3000, 900, 267, 1333.3333333333333],
    // Lower than 865 px: no more points than the 1530 x 865 grid (11,360), however low.
    [800, 400, 142, 800],
    [1530, 100, 142, 6120],
    [1530, 2, 142, 306000],
    [3, 0, 142, 1200],
  ])('a %i x %i box gives %i columns of 80 points, %f units wide', (w, h, columns, width) => {
    const grid = buildWaveGrid(w, h);
    expect(grid.width).toBeCloseTo(width, 9);
    expect(grid.positions.length / 3).toBe(columns * 80);
    expect(grid.colors.length / 4).toBe(columns * 80);
    expect(MAX_POINTS).toBe(11360);
  });

  it('spreads the capped columns evenly over the whole width, shading as before', () => {
    const { positions, colors, width } = buildWaveGrid(1530, 100);
    const xs = [...new Set(positions.filter((_, k) => k % 3 === 0))];
    expect(xs).toHaveLength(142);
    xs.forEach((x, c) => expect(x).toBeCloseTo(-width / 2 + (c * width) / 142, 6));
    expect(xs.at(-1)!).toBeLessThan(width / 2);
    const last = colors.slice(-4);
    expect(last[1]).toBeCloseTo(1 - 141 / 142, 12);
    expect(last[2]).toBeCloseTo(0.5 + 0.5 * (141 / 142), 12);
    expect(last[3]).toBe(395 / 400);
  });

  it('runs from green at the left to blue at the right, transparent at the far row', () => {
    const { positions, colors, width } = buildWaveGrid(1730, 865);
    expect(positions.slice(0, 3)).toEqual([-width / 2, -30, -200]);
    expect(colors.slice(0, 4)).toEqual([0, 1, 0.5, 0]);
    expect(positions.slice(237, 240)).toEqual([-width / 2, -30, 195]);
    expect(colors.slice(316, 320)).toEqual([0, 1, 0.5, 395 / 400]);
    const last = colors.slice(-4);
    expect(last[1]).toBeCloseTo(1 - 795 / 800, 12);
    expect(last[2]).toBeCloseTo(0.5 + 0.5 * (795 / 800), 12);
  });

  it.each([
    [0, 5.406],
    [-200, 1.802],
  ])('a point at z = %i on an 865 px box is about %f px wide', (z, px) => {
    const size = wavePointSize(865, 1);
    expect(size).toBeCloseTo(5.406, 3);
    const m = setProjection(1530 / 865);
    const w = m[11] * z + m[15];
    expect((size / w) * 100).toBeCloseTo(px, 2);
  });
});

describe('setProjection', () => {
  it('is the 60° perspective with the eye 100 units in front', () => {
    const f = Math.sqrt(3);
    const m = setProjection(2);
    const expected = [f / 2, 0, 0, 0, 0, f, 0, 0, 0, 0, -10001 / 9999, -1, 0, 0, 100 - 20000 / 9999, 100];
    m.forEach((v, i) => expect(v).toBeCloseTo(expected[i], 9));
  });

  it.each([
    [95, true],
    [100, false],
    [195, false],
    [-200, true],
  ])('a grid row at z = %i lies inside the view volume: %s', (z, inside) => {
    const m = setProjection(1);
    const clipZ = m[10] * z + m[14];
    const clipW = m[11] * z + m[15];
    expect(clipW > 0 && Math.abs(clipZ) <= clipW).toBe(inside);
  });
});

describe('PointRenderer', () => {
  it('uploads the grid once per resize and draws every point each frame, time from the first frame', () => {
    const { frames, fake, make, advance } = setup();
    const renderer = make();
    expect(fake.of('bufferData')).toHaveLength(2);
    advance(1000);
    expect(frames.pending).toBe(1);
    frames.step();
    const time = () => fake.of('uniform1f').filter((c) => (c.args[0] as { name: string }).name === 'u_time').map((c) => c.args[1]);
    expect(time().at(-1)).toBe(0);
    expect(fake.of('drawArrays').at(-1)?.args).toEqual(['POINTS', 0, 11360]);
    advance(2500);
    frames.step();
    expect(time().at(-1)).toBe(0.5);
    expect(fake.of('bufferData')).toHaveLength(2);
    expect(renderer.canvas).toMatchObject({ width: 1530, height: 865 });
  });

  it('sizes the canvas at the pixel ratio and sets the point size and field', () => {
    const { fake, make } = setup(1000, 500, 2);
    const renderer = make();
    expect(vi.mocked(HTMLCanvasElement.prototype.getContext)).toHaveBeenCalledWith('webgl', { antialias: false, depth: false, stencil: false });
    expect([renderer.canvas.width, renderer.canvas.height]).toEqual([2000, 1000]);
    expect(fake.of('viewport').at(-1)?.args).toEqual([0, 0, 2000, 1000]);
    expect(renderer.uniforms.size.value).toBe(6.25);
    expect(renderer.uniforms.field.value).toEqual([800, 3, 400]);
  });

  it('a resize rebuilds the grid; an empty box pauses the loop until it has a size again', () => {
    const { box, frames, fake, make } = setup();
    const renderer = make();
    sizeBox(box, 1730, 865);
    window.dispatchEvent(new Event('resize'));
    expect(renderer.buffers.position.data.length / 3).toBe(160 * 80);
    expect(fake.of('bufferData')).toHaveLength(4);
    sizeBox(box, 800, 0);
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(0);
    expect(renderer.canvas.height).toBe(1);
    // No grid is built for a box without height (it would be 400 units wide per pixel of width).
    expect(fake.of('bufferData')).toHaveLength(4);
    sizeBox(box, 800, 400);
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(1);
  });

  it('ignores an undeclared uniform', () => {
    const { fake, make } = setup();
    const renderer = make();
    const before = fake.calls.length;
    renderer.setUniform('nothing', 1);
    expect(fake.calls.length).toBe(before);
  });

  it('destroy stops, frees the context and removes the canvas', () => {
    const { box, frames, fake, make } = setup();
    const renderer = make();
    renderer.destroy();
    expect(frames.pending).toBe(0);
    expect(fake.lost).toHaveBeenCalled();
    expect(box.querySelector('canvas')).toBeNull();
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(0);
  });

  it.each([
    ['compile', 'Shader compile error: bad shader', 'deleteShader'],
    ['link', 'Program link error: bad link', 'deleteProgram'],
  ] as const)('a failed %s throws "%s", starts no loop, releases the context and takes the canvas out', (fail, message, deleted) => {
    const { box, frames, fake, make } = setup(1530, 865, 1, fail);
    const added = vi.spyOn(window, 'addEventListener');
    expect(make).toThrow(message);
    expect(fake.of(deleted)).toHaveLength(1);
    expect(fake.lost).toHaveBeenCalledTimes(1);
    expect(box.querySelector('canvas')).toBeNull();
    expect(frames.pending).toBe(0);
    expect(added).not.toHaveBeenCalled();
  });

  it('fails with "WebGL not supported" without a context and takes the canvas out', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const box = document.createElement('div');
    expect(() => new PointRenderer(box)).toThrow('WebGL not supported');
    expect(box.childElementCount).toBe(0);
  });
});

describe('ParticleBackground', () => {
  it('keeps the black box and the page when WebGL is missing', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { container, unmount } = render(<ParticleBackground className="extra" style={{ opacity: 0.5 }} />);
    const box = container.firstElementChild as HTMLElement;
    expect(box.className).toBe('particle-background extra');
    expect(box.style.background).toBe('rgb(0, 0, 0)');
    expect(box.style.opacity).toBe('0.5');
    expect(warn).toHaveBeenCalledWith('particle background not shown:', 'WebGL not supported');
    expect(box.childElementCount).toBe(0);
    unmount();
  });
});
