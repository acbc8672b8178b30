// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Bubble, BubbleManager } from './Bubble';
import { ManualFramePump, seededRandom } from './frame';
import { Manta } from './Manta';
import { recordingBox, recordingContext } from './recordingContext';
import { mountSea } from './SeaBackground';
import { SeaScene } from './SeaScene';

function setup(width = 1000, height = 800) {
  const { box, rec } = recordingBox(width, height);
  const frames = new ManualFramePump();
  let clock = 1000;
  const scene = new SeaScene(box, { frames, random: seededRandom(11), now: () => clock });
  return { box, frames, scene, rec, advance: (ms: number) => (clock += ms) };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('Manta', () => {
  const ctx = recordingContext().ctx;

  it('starts in the middle of the view when made in view, else 120 px below the bottom edge', () => {
    const random = seededRandom(5);
    for (let i = 0; i < 50; i++) {
      const m = new Manta(1000, 800, ctx, true, random);
      expect(m.x).toBeGreaterThanOrEqual(150);
      expect(m.x).toBeLessThan(850);
      expect(m.y).toBeGreaterThanOrEqual(200);
      expect(m.y).toBeLessThan(600);
      const below = new Manta(1000, 800, ctx, false, random);
      expect(below.y).toBe(920);
      expect(below.x).toBeCloseTo(500 + (1000 / 3) * 8 * (below.angle / Math.PI), 9);
      expect(Math.hypot(below.vx, below.vy)).toBeCloseTo(0.7, 12);
      expect(below.vy).toBeLessThan(0);
    }
  });

  it.each([
    [0, 'hsl(200, 60%, 10%)', 'hsl(200, 60%, 20%)', 'hsl(200, 100%, 5%)'],
    [29.9, 'hsl(200, 60%, 29%)', 'hsl(200, 60%, 39%)', 'hsl(200, 100%, 24%)'],
  ])('at depth %f takes its colours from the shade', (z, rim, middle, color) => {
    // The fourth draw is the depth: angle, x, y, then z.
    const draws = [0.5, 0.5, 0.5, z / 30];
    const rec = recordingContext();
    const placed = new Manta(1000, 800, rec.ctx, true, () => draws.shift() ?? 0.5);
    expect(placed.z).toBeCloseTo(z, 9);
    expect(rec.gradients[0].stops.map((s) => s[1])).toEqual([rim, rim, middle, rim, rim]);
    expect(placed.color).toBe(color);
  });

  it('the nearer of two mantas at one height is larger', () => {
    const near = new Manta(1000, 800, ctx, true, seededRandom(1));
    const far = new Manta(1000, 800, ctx, true, seededRandom(1));
    Object.assign(near, { y: 400, z: 2 });
    Object.assign(far, { y: 400, z: 25 });
    expect(near.scale()).toBeGreaterThan(far.scale());
  });

  it('is out of play in the frame in which it rises above −400', () => {
    const m = new Manta(1000, 800, ctx, true, seededRandom(2));
    Object.assign(m, { y: -399.9, vy: -0.7 });
    expect(m.render(ctx)).toBe(false);
    Object.assign(m, { y: -300, vy: -0.7 });
    expect(m.render(ctx)).toBe(true);
  });
});

describe('Bubble', () => {
  it.each([
    ['large', 161, 0.5],
    ['small', 158, 0.1],
  ])('a %s bubble fades out at its update %i', (_size, last, draw) => {
    const b = new Bubble(1000, 800, 500, 1e6, () => draw);
    let updates = 1;
    while (b.update()) updates++;
    expect(updates).toBe(last);
    expect(b.opacity).toBeLessThanOrEqual(0.1);
  });

  it('grows from its least radius and is dropped once it rises out of the view', () => {
    const manager = new BubbleManager(1000, 800, () => 0.99);
    manager.addBubble(100, 5);
    manager.update();
    expect(manager.bubbles[0].radius).toBeGreaterThan(Bubble.MIN_RADIUS);
    for (let i = 0; i < 10; i++) manager.update();
    expect(manager.bubbles).toHaveLength(0);
  });
});

describe('SeaScene', () => {
  it('adds the first manta in frame 81, 120 px below the bottom edge, and one more every 81 frames', () => {
    const { scene, frames } = setup();
    scene.start();
    expect(scene.mantas).toHaveLength(3);
    frames.step(79);
    expect(scene.mantas).toHaveLength(3);
    frames.step();
    expect(scene.mantas).toHaveLength(4);
    expect(scene.mantas.some((m) => m.y > 800)).toBe(true);
    frames.step(81);
    expect(scene.mantas).toHaveLength(5);
  });

  it.each([
    [0, 60, 40, 5],
    [Math.PI / 2, 72, 48, 6],
    [(3 * Math.PI) / 2, 48, 32, 4],
  ])('with the pulse at %f the sea is lit %f, %f and %f', (theta, l0, l1, l2) => {
    const { scene, rec } = setup();
    scene.mantas = [];
    scene.theta = theta;
    rec.clear();
    scene.render();
    const lightness = rec.gradients[0].stops.map(([, c]) => Number(/(\d+(\.\d+)?)%\)$/.exec(c)![1]));
    expect(lightness[0]).toBeCloseTo(l0, 9);
    expect(lightness[1]).toBeCloseTo(l1, 9);
    expect(lightness[2]).toBeCloseTo(l2, 9);
  });

  it('one pulse takes 2000 frames', () => {
    expect(SeaScene.DELTA_THETA * 2000).toBeCloseTo(2 * Math.PI, 12);
  });

  it('draws the farthest manta first and the nearest last', () => {
    const { scene, frames } = setup();
    scene.start();
    const order: number[] = [];
    for (const m of scene.mantas) vi.spyOn(m, 'render').mockImplementation(() => (order.push(m.z), true));
    frames.step();
    expect(order).toEqual([...order].sort((a, b) => b - a));
  });

  it('releases two bubbles per burst, at most one burst per 100 ms', () => {
    const { box, scene, advance } = setup();
    const move = () => box.dispatchEvent(new MouseEvent('mousemove', { clientX: 300, clientY: 200 }));
    move();
    expect(scene.bubbleManager.bubbles).toHaveLength(2);
    advance(99);
    move();
    expect(scene.bubbleManager.bubbles).toHaveLength(2);
    advance(1);
    move();
    expect(scene.bubbleManager.bubbles).toHaveLength(4);
    for (const b of scene.bubbleManager.bubbles) {
      expect(Math.abs(b.x - 300)).toBeLessThanOrEqual(10);
      expect(Math.abs(b.y - 200)).toBeLessThanOrEqual(10);
    }
  });

  it('fails without a 2D context and leaves its canvas in the box', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const box = document.createElement('div');
    expect(() => new SeaScene(box)).toThrow('Failed to get 2D context');
    expect(box.querySelectorAll('canvas')).toHaveLength(1);
  });

  it('stays still in a box without size', () => {
    const { frames, scene } = setup(0, 0);
    scene.start();
    expect(frames.pending).toBe(0);
    expect(scene.canvas.width).toBe(1);
  });
});

describe('mountSea', () => {
  it('makes the scene in a 0 ms timer, makes it anew on every resize and takes it down on unmount', () => {
    vi.useFakeTimers();
    try {
      const { box, rec } = recordingBox(640, 480, false);
      const frames = new ManualFramePump();
      const mounted = mountSea(box, { frames, now: () => 5000 });
      expect(mounted.scene).toBeNull();
      vi.advanceTimersByTime(0);
      const first = mounted.scene!;
      box.dispatchEvent(new MouseEvent('mousemove', { clientX: 1, clientY: 1 }));
      window.dispatchEvent(new Event('resize'));
      const second = mounted.scene!;
      expect(second).not.toBe(first);
      expect(second.bubbleManager.bubbles).toHaveLength(0);
      expect(second.mantas).toHaveLength(3);
      expect(box.querySelectorAll('canvas')).toHaveLength(1);
      expect(frames.pending).toBe(1);
      mounted.stop();
      expect(frames.pending).toBe(0);
      expect(box.querySelectorAll('canvas')).toHaveLength(0);
    } finally {
      vi.useRealTimers();
    }
  });

  it('logs a scene that cannot start and keeps the page going', () => {
    vi.useFakeTimers();
    try {
      vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      const box = document.createElement('div');
      const mounted = mountSea(box);
      expect(() => vi.advanceTimersByTime(0)).not.toThrow();
      expect(mounted.scene).toBeNull();
      expect(warn).toHaveBeenCalledWith('sea background not shown:', 'Failed to get 2D context');
      mounted.stop();
    } finally {
      vi.useRealTimers();
    }
  });
});
