// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mountFireworks } from './FireworksBackground';
import { FireworkParticle, heartShape } from './FireworkParticle';
import { FireworksScene } from './FireworksScene';
import { ManualFramePump, seededRandom } from './frame';
import { recordingBox, sizeBox } from './recordingContext';
import { Rocket } from './Rocket';

function setup(opts: { width?: number; height?: number; ratio?: number; random?: () => number } = {}) {
  const { box, rec } = recordingBox(opts.width ?? 1000, opts.height ?? 800);
  const frames = new ManualFramePump();
  const scene = new FireworksScene(box, {
    frames,
    random: opts.random ?? seededRandom(21),
    pixelRatio: () => opts.ratio ?? 1,
    setTimer: (cb, ms) => window.setTimeout(cb, ms),
    clearTimer: (id) => window.clearTimeout(id),
  });
  return { box, frames, scene, rec };
}

function particles(n: number, x = 10, y = 10): FireworkParticle[] {
  return Array.from({ length: n }, () => new FireworkParticle(x, y, 0, 1, 0, 1, 'circle', () => 0.5));
}

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('Rocket', () => {
  it.each([
    [1.15, 30],
    [1.03, 89],
  ])('with acceleration %f aimed 500 px straight up bursts on update %i', (acceleration, last) => {
    const rocket = new Rocket(100, 600, 100, 100, 30, 1, acceleration, () => 0.5);
    let updates = 1;
    while (!rocket.update()) updates++;
    expect(updates).toBe(last);
    expect(rocket.trail.length).toBeLessThanOrEqual(10);
  });

  it('aimed at its own start bursts at once', () => {
    expect(new Rocket(50, 800, 50, 800, 0, 1, 1.15).update()).toBe(true);
  });
});

describe('FireworkParticle', () => {
  it.each(['circle', 'heart', 'spiral', 'ladder', 'random'])('a %s spark fades out after 34 to 67 updates', (shape) => {
    const random = seededRandom(8);
    for (let n = 0; n < 20; n++) {
      const p = new FireworkParticle(0, 0, 10, 1, 1, 5, shape, random);
      let updates = 1;
      while (!p.update()) updates++;
      expect(updates).toBeGreaterThanOrEqual(34);
      expect(updates).toBeLessThanOrEqual(67);
      expect(p.trail.length).toBeLessThanOrEqual(5);
    }
  });

  it('spirals curl without gravity; the others fall', () => {
    const spiral = new FireworkParticle(0, 0, 0, 1, 0, 5, 'spiral', () => 0.5);
    const ladder = new FireworkParticle(0, 0, 0, 1, 0, 5, 'ladder', () => 0.5);
    expect(spiral.radius).toBe(10);
    spiral.update();
    expect({ x: spiral.x, y: spiral.y }).toEqual({ x: Math.cos(0.1) * 9.9, y: Math.sin(0.1) * 9.9 });
    ladder.update();
    expect(ladder.velocity).toEqual({ x: 2.5 * 0.99, y: 0.7 });
  });

  it('the heart curve is upright with its tip downwards', () => {
    expect(heartShape(0).y).toBeCloseTo(-5 / 16, 12);
    expect(heartShape(Math.PI).y).toBeCloseTo(17 / 16, 12);
    expect(heartShape(Math.PI / 2).x).toBeCloseTo(1, 12);
  });
});

describe('FireworksScene', () => {
  it.each([
    [1990, 10],
    [2000, 0],
    [2100, 0],
  ])('with %i living particles a burst adds at most %i', (living, added) => {
    const { scene } = setup({ random: () => 0.99 });
    scene.particles = particles(living);
    scene.fireworks = [new Rocket(0, 0, 0, 0, 1, 1.8)];
    scene.render();
    expect(scene.particles.length - living).toBeLessThanOrEqual(added);
    expect(scene.fireworks).toHaveLength(0);
  });

  it.each([
    [8, 0, true],
    [9, 0, false],
    [0, 1600, true],
    [0, 1601, false],
  ])('with %i rockets and %i particles automatic launches go on: %s', (rockets, living, launches) => {
    const { scene } = setup();
    scene.fireworks = Array.from({ length: rockets }, () => new Rocket(0, 800, 0, 0, 1, 1));
    scene.particles = particles(living);
    const before = scene.fireworks.length + scene.particles.length;
    scene.autoLaunchFirework();
    expect(scene.fireworks.length + scene.particles.length > before).toBe(launches);
  });

  it('a click launches a fast rocket from the bottom edge below it, whatever the limits', () => {
    const { box, scene } = setup();
    scene.fireworks = Array.from({ length: 12 }, () => new Rocket(0, 800, 0, 0, 1, 1));
    box.dispatchEvent(new MouseEvent('click', { clientX: 300, clientY: 200 }));
    expect(scene.fireworks[12]).toMatchObject({ x: 300, y: 800, targetX: 300, targetY: 200, acceleration: 1.15 });
  });

  it('a click at the very bottom bursts at once at the clicked point', () => {
    const { box, scene } = setup({ random: () => 0.5 });
    box.dispatchEvent(new MouseEvent('click', { clientX: 300, clientY: 800 }));
    scene.render();
    expect(scene.fireworks).toHaveLength(0);
    expect(scene.particles.length).toBeGreaterThan(0);
    expect(scene.particles.every((p) => p.trail[0].x === 300 && p.trail[0].y === 800)).toBe(true);
  });

  it('a ladder climbs ten stages over 900 ms, zig-zagging, 435 sparks whatever the count', () => {
    vi.useFakeTimers();
    const { scene } = setup();
    scene.particles = particles(2000);
    scene.createLadderFirework(500, 700);
    expect(scene.particles).toHaveLength(2030);
    vi.advanceTimersByTime(899);
    expect(scene.particles).toHaveLength(2000 + 30 + 9 * 45 - 45);
    vi.advanceTimersByTime(1);
    const ladder = scene.particles.slice(2000);
    expect(ladder).toHaveLength(435);
    const stagePoints = ladder.filter((p) => p.speed !== 2 || p.angle !== Math.PI / 2);
    const points = [...new Set(stagePoints.map((p) => `${p.x},${p.y}`))];
    expect(points).toEqual(Array.from({ length: 10 }, (_, k) => `${k % 2 ? 470 : 530},${700 - 50 * k}`));
    vi.advanceTimersByTime(1000);
    expect(scene.particles).toHaveLength(2435);
  });

  it('destroying the scene cancels the ladder stages still to come', () => {
    vi.useFakeTimers();
    const { scene, box, frames } = setup();
    scene.start();
    scene.createLadderFirework(500, 700);
    scene.destroy();
    vi.advanceTimersByTime(1000);
    expect(scene.particles).toHaveLength(30);
    expect(frames.pending).toBe(0);
    expect(box.querySelector('canvas')).toBeNull();
  });

  it.each([
    [1, 1000, 800],
    [2, 1500, 1200],
    [1.25, 1250, 1000],
  ])('at pixel ratio %f the canvas is %i x %i pixels', (ratio, w, h) => {
    const { scene, rec } = setup({ ratio });
    expect([scene.canvas.width, scene.canvas.height]).toEqual([w, h]);
    expect(rec.calls.find((c) => c.name === 'setTransform')?.args).toEqual([w / 1000, 0, 0, w / 1000, 0, 0]);
  });

  it('a resize keeps rockets and particles at their CSS positions; an empty box pauses', () => {
    const { box, scene, frames } = setup();
    scene.start();
    scene.fireworks = [new Rocket(10, 20, 10, 0, 1, 1)];
    scene.particles = particles(3, 40, 50);
    sizeBox(box, 500, 300);
    window.dispatchEvent(new Event('resize'));
    expect(scene.fireworks[0]).toMatchObject({ x: 10, y: 20 });
    expect(scene.particles.map((p) => [p.x, p.y])).toEqual([[40, 50], [40, 50], [40, 50]]);
    expect(scene.canvas.style.width).toBe('500px');
    sizeBox(box, 0, 300);
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(0);
    sizeBox(box, 500, 300);
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(1);
  });

  it('a glowing spark keeps its shadow to itself: the next frame fills and draws rockets without one', () => {
    const { scene, rec } = setup({ random: () => 0.5 });
    const glowing = new FireworkParticle(300, 300, 40, 1.8, 0, 1, 'circle', () => 0.5);
    const faint = new FireworkParticle(320, 300, 200, 1, 0, 1, 'circle', () => 0.5);
    // Drawn from the last: the glowing spark is the last thing of each frame.
    scene.particles = [glowing, faint];
    scene.fireworks = [new Rocket(500, 800, 500, 100, 120, 1)];
    scene.render();
    scene.render();
    rec.clear();
    scene.render();
    const strokes = rec.of('stroke');
    const [fill] = rec.of('fillRect');
    expect(fill.state).toMatchObject({ fillStyle: 'rgba(0, 0, 0, 0.25)' });
    expect(fill.state.shadowBlur ?? 0).toBe(0);
    expect(fill.state.globalAlpha ?? 1).toBe(1);
    // The rocket, the faint spark, then the glowing one.
    expect(strokes).toHaveLength(3);
    expect(strokes[0].state.shadowBlur ?? 0).toBe(0);
    expect(strokes[1].state.shadowBlur ?? 0).toBe(0);
    expect(strokes[2].state).toMatchObject({ shadowBlur: 8, shadowColor: `hsla(40, 100%, 50%, ${glowing.alpha})` });
    expect(rec.of('save')).toHaveLength(rec.of('restore').length);
  });

  it('draws rockets and sparks in their colours: a spark\'s alpha as globalAlpha over its full colour', () => {
    const { scene, rec } = setup({ random: () => 0.5 });
    const spark = new FireworkParticle(300, 300, 40, 1.2, 0, 1, 'circle', () => 0.5);
    const rocket = new Rocket(500, 800, 500, 100, 120, 1, 1.03, () => 0.5);
    scene.particles = [spark];
    scene.fireworks = [rocket];
    scene.render();
    rec.clear();
    scene.render();
    const [rocketStroke, sparkStroke] = rec.of('stroke');
    expect(rocketStroke.state).toMatchObject({ strokeStyle: 'hsla(120, 100%, 65%, 0.65)', lineWidth: 2 });
    expect(sparkStroke.state).toMatchObject({ strokeStyle: 'hsla(40, 100%, 65%, 1)', lineWidth: 2.4, globalAlpha: spark.alpha });
    expect(rec.calls.at(-1)).toMatchObject({ name: 'globalAlpha=', args: [1] });
  });

  it('moves a spark that has fallen below the view without drawing it', () => {
    const { scene, rec } = setup({ random: () => 0.5 });
    const below = new FireworkParticle(300, 830, 40, 1, Math.PI / 2, 5, 'circle', () => 0.5);
    scene.particles = [below];
    scene.render();
    rec.clear();
    const y = below.y;
    scene.render();
    expect(rec.of('stroke')).toHaveLength(0);
    expect(below.y).toBeGreaterThan(y);
    expect(scene.particles).toEqual([below]);
  });

  it('keeps the living particles in their order as the dead are dropped', () => {
    const { scene } = setup({ random: () => 0.5 });
    const ps = particles(6);
    ps[1].alpha = ps[4].alpha = 0.01;
    scene.particles = [...ps];
    scene.render();
    expect(scene.particles).toEqual([ps[0], ps[2], ps[3], ps[5]]);
  });

  it('each frame fades the last with a translucent black fill', () => {
    const { scene, rec } = setup();
    rec.clear();
    scene.render();
    expect(rec.names().slice(0, 2)).toEqual(['fillStyle=rgba(0, 0, 0, 0.25)', 'fillRect']);
  });
});

describe('mountFireworks', () => {
  it('makes the scene in a 0 ms timer and takes it down on unmount', () => {
    vi.useFakeTimers();
    const { box, rec } = recordingBox(640, 480, false);
    const frames = new ManualFramePump();
    const mounted = mountFireworks(box, { frames });
    expect(mounted.scene).toBeNull();
    vi.advanceTimersByTime(0);
    expect(frames.pending).toBe(1);
    const removed = vi.spyOn(window, 'removeEventListener');
    mounted.stop();
    expect(frames.pending).toBe(0);
    expect(removed.mock.calls.map((c) => c[0])).toContain('resize');
    expect(box.childElementCount).toBe(0);
  });

  it('without a 2D context logs and takes the canvas out of the box', () => {
    vi.useFakeTimers();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const box = document.createElement('div');
    const mounted = mountFireworks(box);
    vi.advanceTimersByTime(0);
    expect(mounted.scene).toBeNull();
    expect(warn).toHaveBeenCalledWith('fireworks background not shown:', 'Failed to get 2D context');
    expect(box.querySelectorAll('canvas')).toHaveLength(0);
    mounted.stop();
  });
});
