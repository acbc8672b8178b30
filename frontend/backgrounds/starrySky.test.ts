import { describe, expect, it } from 'vitest';
import { ManualFramePump, randomInt, randomRange, seededRandom } from './frame';
import { recordingContext, type RecordedCall } from './recordingContext';
import type { CanvasFactory } from './sprites';
import { glowIndex, STAR_COUNT, StarrySky, stepStar, type SkyCanvas, type SkyContext, type Star } from './starrySky';

/** The sky's drawing calls as short texts: transforms, fills with their style and size. */
function shortly(calls: RecordedCall[]): string[] {
  return calls.flatMap((c) => {
    if (c.name === 'setTransform') return ['setTransform'];
    if (c.name === 'scale') return [`scale ${c.args[0]}`];
    if (c.name === 'fillRect') return [`fillRect ${String(c.state.fillStyle)} ${c.args[2]}x${c.args[3]}`];
    return [];
  });
}

function setup(opts: { withContext?: boolean } = {}) {
  const canvas: SkyCanvas = { width: 0, height: 0, style: { width: '', height: '' } };
  const rec = recordingContext();
  const sprites = recordingContext();
  const surfaces: { width: number; height: number }[] = [];
  const makeCanvas: CanvasFactory = (width, height) => {
    const surface = { width, height } as unknown as HTMLCanvasElement;
    surfaces.push(surface);
    return { canvas: surface, ctx: sprites.ctx };
  };
  const frames = new ManualFramePump();
  let clock = 1_000_000;
  const sky = new StarrySky(canvas, opts.withContext === false ? null : (rec.ctx as SkyContext), {
    random: seededRandom(7),
    now: () => clock,
    frames,
    makeCanvas,
  });
  return {
    sky, canvas, rec, sprites, surfaces, frames,
    calls: () => shortly(rec.calls),
    advance: (ms: number) => (clock += ms),
    now: () => clock,
  };
}

function star(over: Partial<Star>): Star {
  return {
    x: 500, y: 500, size: 2, speedX: 0, speedY: 0, hue: 10, opacity: 1,
    twinkle: false, twinkleSpeed: 0.02, twinkleDirection: true, ...over,
  };
}

describe('random helpers', () => {
  it('stay inside their ranges and repeat for one seed', () => {
    const a = seededRandom(42);
    const b = seededRandom(42);
    for (let i = 0; i < 200; i++) {
      const r = randomRange(-0.4, 0.4, a);
      expect(r).toBeGreaterThanOrEqual(-0.4);
      expect(r).toBeLessThan(0.4);
      expect(randomRange(-0.4, 0.4, b)).toBe(r);
      const n = randomInt(1, 3, a);
      b();
      expect([1, 2, 3]).toContain(n);
    }
  });
});

describe('sizing', () => {
  it('sets pixel and CSS size, paints the sky opaque and starts one loop', () => {
    const { sky, canvas, calls, frames } = setup();
    sky.resize(800, 600, 2);
    expect(canvas).toMatchObject({ width: 1600, height: 1200, style: { width: '800px', height: '600px' } });
    expect(calls()).toContain('fillRect rgb(0, 4, 40) 1600x1200');
    expect(sky.stars).toHaveLength(STAR_COUNT);
    expect(sky.nebulae).toHaveLength(3);
    for (const s of sky.stars) {
      expect(s.x).toBeGreaterThanOrEqual(0);
      expect(s.x).toBeLessThan(800);
      expect(s.size).toBeGreaterThanOrEqual(1);
      expect(s.size).toBeLessThan(5);
    }
    expect(frames.pending).toBe(1);
    frames.step(3);
    expect(frames.pending).toBe(1);
  });

  it('rebuilds on a resize to the same size', () => {
    const { sky, calls, rec, frames } = setup();
    sky.resize(300, 200, 1);
    const first = sky.stars;
    rec.clear();
    sky.resize(300, 200, 1);
    expect(sky.stars).not.toBe(first);
    expect(calls()).toContain('fillRect rgb(0, 4, 40) 300x200');
    expect(frames.pending).toBe(1);
  });

  it.each([
    [0, 600],
    [800, 0],
  ])('a %i x %i sizing empties the sky and cancels the running loop', (w, h) => {
    const { sky, frames } = setup();
    sky.resize(800, 600, 1);
    expect(frames.pending).toBe(1);
    sky.resize(w, h, 1);
    expect(sky.stars).toHaveLength(0);
    expect(sky.running).toBe(false);
    expect(frames.pending).toBe(0);
  });

  it('draws nothing and runs no loop without a drawing context', () => {
    const { sky, frames } = setup({ withContext: false });
    sky.resize(800, 600, 1);
    expect(sky.stars).toHaveLength(0);
    expect(frames.pending).toBe(0);
  });

  it('each frame fades the last one with a translucent fill at CSS size', () => {
    const { sky, calls, rec, frames } = setup();
    sky.resize(400, 300, 2);
    rec.clear();
    frames.step();
    expect(calls().slice(0, 3)).toEqual(['setTransform', 'scale 2', 'fillRect rgba(0, 4, 40, 0.1) 400x300']);
  });

  it('stop cancels the pending frame', () => {
    const { sky, frames } = setup();
    sky.resize(400, 300, 1);
    sky.stop();
    expect(frames.pending).toBe(0);
  });
});

describe('drawing', () => {
  it('paints one glow per whole degree of hue once per pixel ratio, and makes each nebula gradient once', () => {
    const { sky, rec, sprites, surfaces, frames } = setup();
    sky.resize(800, 600, 2);
    expect(sprites.gradients).toHaveLength(360);
    sprites.gradients.forEach((g, hue) => {
      expect(g.args).toEqual([5, 5, 0, 5, 5, 5]);
      expect(g.stops).toEqual([[0, `hsla(${hue}, 100%, 90%, 1)`], [1, 'transparent']]);
    });
    // The glows share one sheet of 20-pixel cells (10 CSS px at ratio 2).
    expect(surfaces).toEqual([{ width: 19 * 22, height: 19 * 22 }]);
    expect(rec.gradients.map((g) => [g.args, g.stops])).toEqual(
      sky.nebulae.map((n) => [[400, 300, 0, 400, 300, n.radius], [[0, `hsla(${n.hue}, 70%, 60%, 0.1)`], [1, 'transparent']]]),
    );

    sprites.clear();
    rec.clear();
    frames.step(5);
    expect(sprites.calls).toHaveLength(0);
    expect(rec.gradients).toHaveLength(0);
    sky.resize(800, 600, 2);
    expect(sprites.gradients).toHaveLength(0);
    expect(rec.gradients).toHaveLength(3);
    sky.resize(800, 600, 1);
    expect(sprites.gradients).toHaveLength(360);
  });

  it('each frame fills every nebula arc as it turns, then stamps every star at its size with its alpha', () => {
    const { sky, rec, surfaces, frames } = setup();
    sky.resize(800, 600, 2);
    const fills = rec.gradients.slice(-3);
    rec.clear();
    const rotations = sky.nebulae.map((n) => n.rotation);
    frames.step();
    expect(rec.of('arc').map((c) => c.args)).toEqual(
      sky.nebulae.map((n, i) => [400, 300, n.radius, rotations[i], rotations[i] + Math.PI * 1.5]),
    );
    expect(rec.of('fill').map((c) => c.state.fillStyle)).toEqual(fills);
    sky.nebulae.forEach((n, i) => expect(n.rotation).toBeCloseTo(rotations[i] + n.speed, 15));
    const draws = rec.of('drawImage');
    expect(draws).toHaveLength(STAR_COUNT);
    draws.forEach((draw, i) => {
      const star = sky.stars[i];
      const cell = sky.glows!;
      const index = glowIndex(star.hue);
      expect(draw.args).toEqual([
        surfaces[0], cell.cellX(index), cell.cellY(index), 20, 20,
        star.x - star.size, star.y - star.size, 2 * star.size, 2 * star.size,
      ]);
      expect(draw.state.globalAlpha).toBe(star.opacity);
    });
    expect(rec.calls.at(-1)).toMatchObject({ name: 'globalAlpha=', args: [1] });
  });

  it.each([
    [12.49, 12],
    [12.5, 13],
    [359.6, 0],
  ])('a star of hue %f shows the glow of %i degrees', (hue, index) => {
    expect(glowIndex(hue)).toBe(index);
  });
});

describe('star update', () => {
  it.each([
    ['left edge', { x: 0.5, speedX: -1 }, { x: 1000, y: 500 }],
    ['right edge', { x: 999.5, speedX: 1 }, { x: 0, y: 500 }],
    ['top edge', { y: 0.5, speedY: -1 }, { x: 500, y: 800 }],
    ['bottom edge', { y: 799.5, speedY: 1 }, { x: 500, y: 0 }],
    ['exactly on the left edge', { x: 0 }, { x: 0, y: 500 }],
    ['exactly on the right edge', { x: 1000 }, { x: 1000, y: 500 }],
  ])('wraps past the %s', (_name, over, where) => {
    const s = star(over);
    stepStar(s, -1000, -1000, 1000, 800);
    expect({ x: s.x, y: s.y }).toEqual(where);
  });

  it('pulls a star within 100 px towards the pointer, not one further away', () => {
    const near = star({ x: 50, y: 50 });
    const far = star({ x: 200, y: 200 });
    stepStar(near, 0, 0, 1000, 800);
    stepStar(far, 0, 0, 1000, 800);
    const pull = 0.2 * Math.SQRT1_2 * 0.99;
    expect(near.speedX).toBeCloseTo(-pull, 10);
    expect(near.speedY).toBeCloseTo(-pull, 10);
    expect(far.speedX).toBe(0);
  });

  it('damps the drift to below 1% after 460 frames and turns the hue', () => {
    const s = star({ speedX: 0.4, speedY: -0.3, hue: 359.95 });
    stepStar(s, -1000, -1000, 1e9, 1e9);
    expect(s.hue).toBeCloseTo(0.05, 10);
    for (let i = 1; i < 460; i++) stepStar(s, -1000, -1000, 1e9, 1e9);
    expect(Math.abs(s.speedX)).toBeLessThan(0.004);
    expect(Math.abs(s.speedY)).toBeLessThan(0.003);
  });
});

describe('twinkle', () => {
  it('starts after 5000 ms of pointer rest with about 30% of the stars and stops on movement', () => {
    const { sky, frames, advance, rec, now } = setup();
    sky.resize(1000, 800, 1);
    advance(5000);
    frames.step();
    expect(sky.twinkling).toBe(false);
    advance(1);
    frames.step();
    expect(sky.twinkling).toBe(true);
    const chosen = sky.stars.filter((s) => s.twinkle).length;
    expect(chosen / STAR_COUNT).toBeGreaterThan(0.22);
    expect(chosen / STAR_COUNT).toBeLessThan(0.38);
    const draws = rec.of('drawImage').slice(-STAR_COUNT);
    sky.stars.forEach((s, i) => {
      const wave = s.twinkleDirection ? Math.sin(now() * s.twinkleSpeed) : Math.cos(now() * s.twinkleSpeed);
      expect(draws[i].state.globalAlpha).toBeCloseTo(s.twinkle ? s.opacity * (0.5 + 0.5 * wave) : s.opacity, 12);
    });

    sky.pointerMoved(10, 10);
    frames.step();
    expect(sky.twinkling).toBe(false);

    const before = sky.stars.map((s) => s.twinkle);
    advance(5001);
    frames.step();
    expect(sky.twinkling).toBe(true);
    expect(sky.stars.map((s) => s.twinkle)).not.toEqual(before);
  });
});
