// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Bubble, BubbleManager } from './Bubble';
import { ManualFramePump, seededRandom } from './frame';
import { Manta } from './Manta';
import { recordingBox, recordingContext, type RecordedCall } from './recordingContext';
import { mountSea } from './SeaBackground';
import { SeaScene } from './SeaScene';

function setup(width = 1000, height = 800) {
  const { box, rec, sprites } = recordingBox(width, height);
  const frames = new ManualFramePump();
  let clock = 1000;
  const scene = new SeaScene(box, { frames, random: seededRandom(11), now: () => clock });
  return { box, frames, scene, rec, sprites, advance: (ms: number) => (clock += ms) };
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

  it('draws its five shapes in their styles while in view, nothing once wholly outside it, and moves either way', () => {
    const rec = recordingContext();
    const m = new Manta(1000, 800, rec.ctx, true, seededRandom(3));
    Object.assign(m, { x: 500, y: 400, z: 0 });
    m.render(rec.ctx);
    expect(rec.names().filter((n) => n === 'fill' || n === 'stroke')).toEqual(['fill', 'stroke', 'fill', 'stroke', 'stroke', 'stroke']);
    const style = (c: RecordedCall) => (c.name === 'fill' ? c.state.fillStyle : c.state.strokeStyle);
    expect(rec.of('fill').map(style)).toEqual([m.color, m.gradient]);
    expect(rec.of('stroke').map(style)).toEqual([m.gradient, m.gradient, m.gradient, m.color]);
    expect(rec.of('stroke').map((c) => c.state.lineWidth)).toEqual([5, 12, 12, 1]);
    rec.clear();
    for (const [x, y] of [[500, -300], [500, 800 + 200], [-200, 400]]) {
      Object.assign(m, { x, y, z: 30 });
      const c = m.scale();
      m.render(rec.ctx);
      expect(rec.calls).toHaveLength(0);
      expect(m.y).toBeCloseTo(y + m.vy * c, 12);
    }
    // Half a manta inside the view is drawn.
    Object.assign(m, { x: 500, y: -50, z: 30 });
    m.render(rec.ctx);
    expect(rec.of('fill')).toHaveLength(2);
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

  it('is shaded by the gradient painted once and stamped at its radius, lit as its opacity squared', () => {
    const { rec, sprites } = recordingBox(1000, 800);
    const manager = new BubbleManager(1000, 800, seededRandom(4));
    manager.addBubble(300, 400);
    manager.addBubble(500, 200);
    for (let i = 0; i < 30; i++) {
      manager.update();
      manager.render(rec.ctx);
    }
    expect(sprites.gradients).toHaveLength(1);
    expect(sprites.gradients[0].args).toEqual([28, 28, 0, 35, 35, 35]);
    expect(sprites.gradients[0].stops).toEqual([
      [0, 'rgba(255, 255, 255, 0.9)'],
      [0.6, 'rgba(200, 230, 255, 0.6)'],
      [1, 'rgba(100, 150, 255, 0.2)'],
    ]);
    rec.clear();
    manager.render(rec.ctx);
    const stamps = rec.of('drawImage');
    const highlights = rec.of('fill');
    manager.bubbles.forEach((b, i) => {
      const { x, y, radius: r, opacity: o } = b;
      expect(stamps[i].args.slice(1)).toEqual([x - r, y - r, 2 * r, 2 * r]);
      expect(stamps[i].state.globalAlpha).toBeCloseTo(o * o, 12);
      expect(highlights[i].state).toMatchObject({ fillStyle: 'rgba(255, 255, 255, 0.8)' });
      expect(highlights[i].state.globalAlpha).toBeCloseTo(o * o, 12);
      expect(rec.of('arc')[i].args).toEqual([x - 0.25 * r, y - 0.25 * r, 0.25 * r, 0, 2 * Math.PI]);
    });
    expect(rec.names().filter((n) => n === 'save').length).toBe(rec.names().filter((n) => n === 'restore').length);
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
    const { scene, sprites } = setup();
    scene.mantas = [];
    scene.theta = theta;
    scene.render();
    expect(sprites.gradients[0].args).toEqual([500, 400, 0, 500, 400, Math.hypot(500, 400)]);
    expect(sprites.gradients[0].stops.map(([offset, c]) => [offset, c.replace(/[\d.]+%\)$/, 'L)')])).toEqual([
      [0, 'hsl(195, 80%, L)'],
      [0.2, 'hsl(195, 100%, L)'],
      [1, 'hsl(220, 100%, L)'],
    ]);
    const lightness = sprites.gradients[0].stops.map(([, c]) => Number(/(\d+(\.\d+)?)%\)$/.exec(c)![1]));
    expect(lightness[0]).toBeCloseTo(l0, 9);
    expect(lightness[1]).toBeCloseTo(l1, 9);
    expect(lightness[2]).toBeCloseTo(l2, 9);
  });

  it('paints the whole sea at the first frame, then one eighth a frame with that frame\'s pulse, and copies it before the mantas', () => {
    const { scene, rec, sprites, frames } = setup(1000, 803);
    scene.start();
    expect(sprites.of('fillRect').map((c) => c.args)).toEqual([[0, 0, 1000, 803]]);
    for (let band = 0; band < 9; band++) {
      sprites.clear();
      rec.clear();
      const theta = scene.theta;
      frames.step();
      const top = Math.floor(((band % 8) * 803) / 8);
      const bottom = Math.floor((((band % 8) + 1) * 803) / 8);
      expect(sprites.of('fillRect').map((c) => c.args)).toEqual([[0, top, 1000, bottom - top]]);
      const k = 1 + 0.2 * Math.sin(theta);
      expect(sprites.gradients[0].stops[0][1]).toBe(`hsl(195, 80%, ${60 * k}%)`);
      const first = rec.calls.find((c) => c.name === 'drawImage' || c.name === 'save');
      expect(first).toMatchObject({ name: 'drawImage', args: [expect.anything(), 0, 0] });
    }
  });

  it('asks for an opaque canvas, which every frame covers', () => {
    const { scene } = setup();
    expect(HTMLCanvasElement.prototype.getContext).toHaveBeenNthCalledWith(1, '2d', { alpha: false });
    expect(vi.mocked(HTMLCanvasElement.prototype.getContext).mock.contexts[0]).toBe(scene.canvas);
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

  it('fails without a 2D context and takes its canvas out of the box', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const box = document.createElement('div');
    expect(() => new SeaScene(box)).toThrow('Failed to get 2D context');
    expect(box.querySelectorAll('canvas')).toHaveLength(0);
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
      expect(box.childElementCount).toBe(0);
      mounted.stop();
    } finally {
      vi.useRealTimers();
    }
  });
});
