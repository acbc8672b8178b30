// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ManualFramePump, seededRandom, type RandomSource } from './frame';
import { Jellyfish, type JellyfishView } from './Jellyfish';
import { JellyfishGlowParticle } from './JellyfishGlowParticle';
import { jellyfishCounts, mountJellyfish, snapToEdge } from './jellyfishScene';
import { recordingBox, recordingContext, sizeBox } from './recordingContext';

/** Gives the listed numbers in turn, then `rest` for ever. */
function scripted(values: number[], rest = 0.5): RandomSource {
  let i = 0;
  return () => (i < values.length ? values[i++] : rest);
}

function view(random: RandomSource, width = 1000, height = 800): JellyfishView {
  return { width, height, diagonal: Math.hypot(width, height), random };
}

function setup(width = 1000, height = 800) {
  const { box, rec } = recordingBox(width, height);
  const frames = new ManualFramePump();
  const mounted = mountJellyfish(box, { frames, random: seededRandom(3) });
  return { box, frames, mounted, scene: mounted.scene!, rec };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('counts', () => {
  it.each([
    [100, 100, 1, 5],
    [1530, 865, 19, 661],
    [10, 10, 1, 1],
  ])('a %i x %i view has %i jellyfish and %i glow points', (w, h, fish, glows) => {
    expect(jellyfishCounts(w, h)).toEqual({ jellyfish: fish, glows });
  });
});

describe('Jellyfish', () => {
  it.each([
    ['left', 0.1, { x: -100 }, (j: Jellyfish) => j.ax > 0],
    ['top', 0.3, { y: -100 }, (j: Jellyfish) => j.ay > 0],
    ['right', 0.6, { x: 1100 }, (j: Jellyfish) => j.ax < 0],
    ['bottom', 0.9, { y: 900 }, (j: Jellyfish) => j.ay < 0],
  ])('placed at the %s edge starts 100 px outside, at rest, heading into the view', (_edge, pick, where, inwards) => {
    const fish = new Jellyfish(view(scripted([pick])), false);
    expect(fish).toMatchObject({ ...where, vx: 0, vy: 0, expansion: 0 });
    expect(inwards(fish)).toBe(true);
  });

  it('gains its first thrust in its first frame without moving yet', () => {
    const fish = new Jellyfish(view(scripted([0.9])), false);
    const { x, y } = fish;
    fish.advance();
    expect({ x: fish.x, y: fish.y }).toEqual({ x, y });
    expect(fish.vy).toBeCloseTo(fish.ay * Jellyfish.FRICTION, 12);
    expect(fish.expansion).toBeCloseTo(fish.expansionDelta, 12);
  });

  it('lingers before full contraction: the pulse slows a hundredfold in [π − delta, π]', () => {
    const fish = new Jellyfish(view(seededRandom(1)), true);
    fish.expansion = Math.PI - fish.expansionDelta / 2;
    fish.advance();
    expect(fish.expansion).toBeCloseTo(Math.PI - fish.expansionDelta / 2 + fish.expansionDelta / 100, 12);
  });

  it.each([
    ['beyond the left edge moving away', { x: -101, vx: -1 }, true],
    ['beyond the left edge moving back', { x: -101, vx: 1 }, false],
    ['exactly 100 px beyond the right edge', { x: 1100, vx: 1 }, false],
    ['beyond the bottom edge moving away', { y: 901, vy: 1 }, true],
    ['beyond the top edge moving away', { y: -101, vy: -1 }, true],
  ])('one %s is placed anew: %s', (_name, state, reset) => {
    const fish = new Jellyfish(view(seededRandom(2)), true);
    Object.assign(fish, { x: 500, y: 400, vx: 0, vy: 0 }, state);
    fish.judgeToReset();
    expect(fish.vx === 0 && fish.vy === 0 && fish.expansion === 0).toBe(reset);
  });

  it.each([
    [0, 1],
    [Math.hypot(1000, 800), 0.1],
    [5000, 0.1],
  ])('at %f px from the light its brightness is %f', (d, s) => {
    const fish = new Jellyfish(view(seededRandom(4)), true);
    Object.assign(fish, { x: 0, y: 0 });
    expect(fish.brightness(d, 0)).toBeCloseTo(s, 12);
  });
});

describe('JellyfishGlowParticle', () => {
  it('is placed anew once more than its radius outside the view', () => {
    const rec = recordingContext();
    const glow = new JellyfishGlowParticle(view(seededRandom(5)), rec.ctx);
    Object.assign(glow, { x: -5, y: 400, vx: -0.1, vy: 0 });
    glow.advance();
    expect(glow.x).toBeGreaterThanOrEqual(0);
    expect(glow.theta).toBe(0);
    expect(rec.gradients).toHaveLength(2);
  });
});

describe('the scene', () => {
  it('starts with the light in the top-left corner and fills each frame from the light', () => {
    const { frames, scene, rec } = setup();
    expect(scene.jellyfish).toHaveLength(12);
    expect(scene.glows).toHaveLength(400);
    expect(frames.pending).toBe(1);
    rec.clear();
    frames.step();
    expect(rec.gradients[0].args).toEqual([0, 0, 0, 0, 0, Math.hypot(500, 400)]);
    expect(rec.calls.find((c) => c.name === 'fillRect')?.args).toEqual([0, 0, 1000, 800]);
  });

  it('takes five frames for the light to follow a 500 px pointer jump', () => {
    const { box, frames, scene } = setup();
    box.dispatchEvent(new MouseEvent('mousemove', { clientX: 500, clientY: 30 }));
    const xs: number[] = [];
    for (let i = 0; i < 6; i++) {
      frames.step();
      xs.push(scene.light.x);
    }
    expect(xs).toEqual([100, 200, 300, 400, 500, 500]);
    expect(scene.light.y).toBe(30);
  });

  it.each([
    [997, 798, { x: 1000, y: 800 }],
    [3, 2, { x: 0, y: 0 }],
    [500, 400, { x: 500, y: 400 }],
  ])('leaving the box at (%i, %i) puts the target at %o', (x, y, target) => {
    const { box, scene } = setup();
    box.dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: y }));
    box.dispatchEvent(new MouseEvent('mouseleave'));
    expect(scene.target).toEqual(target);
    expect(snapToEdge(x, 1000)).toBe(target.x);
  });

  it('a resize makes every creature anew in the new counts and keeps the light', () => {
    const { box, frames, scene } = setup();
    box.dispatchEvent(new MouseEvent('mousemove', { clientX: 50, clientY: 50 }));
    frames.step();
    sizeBox(box, 100.7, 100.2);
    window.dispatchEvent(new Event('resize'));
    expect([scene.jellyfish.length, scene.glows.length]).toEqual([1, 5]);
    expect(scene.view).toMatchObject({ width: 100, height: 100 });
    expect(scene.light).toEqual({ x: 50, y: 50 });
    expect(frames.pending).toBe(1);
  });

  it('pauses while the box has no size and resumes when it has one again', () => {
    const { box, frames, scene } = setup();
    sizeBox(box, 0, 800);
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(0);
    sizeBox(box, 640, 480);
    window.dispatchEvent(new Event('resize'));
    expect(scene.running).toBe(true);
    expect(frames.pending).toBe(1);
  });

  it('unmounting cancels the frame, removes the listeners and the canvas', () => {
    const { box, frames, mounted, scene } = setup();
    const removed = vi.spyOn(box, 'removeEventListener');
    mounted.stop();
    expect(frames.pending).toBe(0);
    expect(box.querySelector('canvas')).toBeNull();
    expect(removed.mock.calls.map((c) => c[0]).sort()).toEqual(['mouseleave', 'mousemove']);
    window.dispatchEvent(new Event('resize'));
    expect(scene.running).toBe(false);
  });

  it('without a 2D context only appends the canvas', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const box = document.createElement('div');
    const frames = new ManualFramePump();
    const mounted = mountJellyfish(box, { frames });
    expect(mounted.scene).toBeNull();
    expect(box.querySelectorAll('canvas')).toHaveLength(1);
    expect(frames.pending).toBe(0);
  });
});
