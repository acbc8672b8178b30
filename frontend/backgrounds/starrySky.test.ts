import { describe, expect, it } from 'vitest';
import { ManualFramePump, randomInt, randomRange, seededRandom } from './frame';
import { STAR_COUNT, StarrySky, stepStar, type SkyCanvas, type SkyContext, type Star } from './starrySky';

/** A drawing context that records the calls the sky makes. */
function recordingContext() {
  const calls: string[] = [];
  const ctx = {
    fillStyle: '' as unknown,
    setTransform: () => calls.push('setTransform'),
    scale: (x: number) => calls.push(`scale ${x}`),
    fillRect: (_x: number, _y: number, w: number, h: number) => calls.push(`fillRect ${ctx.fillStyle} ${w}x${h}`),
    beginPath: () => {},
    arc: () => {},
    fill: () => {},
    createRadialGradient: () => ({ addColorStop: () => {} }),
  };
  return { ctx: ctx as unknown as SkyContext, calls };
}

function setup(opts: { withContext?: boolean } = {}) {
  const canvas: SkyCanvas = { width: 0, height: 0, style: { width: '', height: '' } };
  const { ctx, calls } = recordingContext();
  const frames = new ManualFramePump();
  let clock = 1_000_000;
  const sky = new StarrySky(canvas, opts.withContext === false ? null : ctx, {
    random: seededRandom(7),
    now: () => clock,
    frames,
  });
  return { sky, canvas, calls, frames, advance: (ms: number) => (clock += ms) };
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
    expect(calls).toContain('fillRect rgb(0, 4, 40) 1600x1200');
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
    const { sky, calls, frames } = setup();
    sky.resize(300, 200, 1);
    const first = sky.stars;
    calls.length = 0;
    sky.resize(300, 200, 1);
    expect(sky.stars).not.toBe(first);
    expect(calls).toContain('fillRect rgb(0, 4, 40) 300x200');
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
    const { sky, calls, frames } = setup();
    sky.resize(400, 300, 2);
    calls.length = 0;
    frames.step();
    expect(calls.slice(0, 3)).toEqual(['setTransform', 'scale 2', 'fillRect rgba(0, 4, 40, 0.1) 400x300']);
  });

  it('stop cancels the pending frame', () => {
    const { sky, frames } = setup();
    sky.resize(400, 300, 1);
    sky.stop();
    expect(frames.pending).toBe(0);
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
    const { sky, frames, advance } = setup();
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
