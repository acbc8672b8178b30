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
    const glow = new JellyfishGlowParticle(view(seededRandom(5)));
    Object.assign(glow, { x: -5, y: 400, vx: -0.1, vy: 0, theta: 1 });
    glow.advance();
    expect(glow.x).toBeGreaterThanOrEqual(0);
    expect(glow.theta).toBe(0);
  });
});

describe('the picture', () => {
  it('paints the glow once with its gradient and stamps it at every point with the point\'s alpha', () => {
    const { box, rec, sprites } = recordingBox(1000, 800);
    const frames = new ManualFramePump();
    const { scene } = mountJellyfish(box, { frames, random: seededRandom(3) });
    expect(sprites.gradients).toHaveLength(1);
    expect(sprites.gradients[0].args).toEqual([5, 5, 0, 5, 5, 5]);
    expect(sprites.gradients[0].stops).toEqual([
      [0, 'hsla(220, 80%, 100%, 1)'],
      [0.1, 'hsla(220, 80%, 80%, 1)'],
      [0.25, 'hsla(220, 80%, 50%, 1)'],
      [1, 'hsla(220, 80%, 30%, 0)'],
    ]);
    frames.step(20);
    const glows = scene!.glows.map((g) => ({ x: g.x, y: g.y, alpha: g.alpha(scene!.light.x, scene!.light.y) }));
    rec.clear();
    frames.step();
    // The first copy is the still sea; then one stamp per glow point.
    const stamps = rec.of('drawImage').slice(1);
    expect(stamps).toHaveLength(glows.length);
    stamps.forEach((call, i) => {
      expect(call.args.slice(1)).toEqual([glows[i].x - 5, glows[i].y - 5, 10, 10]);
      expect(call.state.globalAlpha).toBeCloseTo(glows[i].alpha, 12);
    });
    expect(sprites.gradients).toHaveLength(2);
  });

  it('draws a jellyfish as a bell, its inner line with three ellipses, and seven feelers, lit as its brightness', () => {
    const rec = recordingContext();
    const v = view(seededRandom(6));
    const fish = new Jellyfish(v, true);
    Object.assign(fish, { x: 400, y: 300, expansion: 1 });
    const s = fish.brightness(0, 0);
    const { baseY, baseCPY } = fish;
    fish.render(rec.ctx, 0, 0);
    expect(rec.names().filter((n) => /^(save|restore|translate|rotate|fill|stroke|ellipse|bezierCurveTo)$/.test(n))).toEqual([
      'save', 'translate', 'rotate', 'bezierCurveTo', 'fill', 'bezierCurveTo', 'ellipse', 'ellipse', 'ellipse', 'stroke',
      ...Array(7).fill('bezierCurveTo'), 'stroke', 'restore',
    ]);
    const [fill] = rec.of('fill');
    expect(fill.state.globalAlpha).toBeCloseTo(s, 12);
    expect(rec.gradients[0].args).toEqual([0, baseCPY, 0, 0, baseCPY, baseY - baseCPY]);
    expect(rec.gradients[0].stops).toEqual([
      [0, 'hsla(245, 100%, 100%, 1)'],
      [0.5, 'hsla(245, 100%, 80%, 0.6)'],
      [1, 'hsla(245, 100%, 60%, 0.4)'],
    ]);
    const [rim, feelers] = rec.of('stroke');
    expect([rim.state.strokeStyle, rim.state.lineWidth, rim.state.globalAlpha]).toEqual(['hsla(240, 80%, 80%, 0.8)', 2, s]);
    expect([feelers.state.strokeStyle, feelers.state.lineWidth]).toEqual(['hsla(240, 80%, 80%, 0.5)', 2]);
    // Each ellipse begins where its outline starts, so that no line joins it to the last one.
    for (const ellipse of rec.of('ellipse')) {
      const move = rec.calls[rec.calls.indexOf(ellipse) - 1];
      const [cx, cy, rx, , turn] = ellipse.args as number[];
      expect(move.name).toBe('moveTo');
      expect(move.args[0]).toBeCloseTo(cx + rx * Math.cos(turn), 12);
      expect(move.args[1]).toBeCloseTo(cy + rx * Math.sin(turn), 12);
    }
    // The gradient is made once per placement; the next frame reuses it.
    fish.render(rec.ctx, 0, 0);
    expect(rec.gradients).toHaveLength(1);
    fish.init(false);
    fish.x = 400;
    fish.y = 300;
    fish.render(rec.ctx, 0, 0);
    expect(rec.gradients).toHaveLength(2);
  });

  it('does not draw a jellyfish wholly outside the view but still moves it', () => {
    const rec = recordingContext();
    const fish = new Jellyfish(view(seededRandom(6)), true);
    Object.assign(fish, { x: -250, y: 300, vx: 0.5 });
    fish.render(rec.ctx, 0, 0);
    expect(rec.calls).toHaveLength(0);
    expect(fish.x).toBe(-249.5);
    Object.assign(fish, { x: -60 });
    fish.render(rec.ctx, 0, 0);
    expect(rec.of('fill')).toHaveLength(1);
  });

  it('fills the view with the sea from the light while it moves, and copies the sea painted once while it stands', () => {
    const { box, rec, sprites } = recordingBox(1000, 800);
    const frames = new ManualFramePump();
    mountJellyfish(box, { frames, random: seededRandom(3) });
    const R = Math.hypot(500, 400);
    const seas = (r: typeof rec) => r.gradients.filter((g) => g.args[5] === R);
    const sea = (x: number, y: number) => ({
      args: [x, y, 0, x, y, R],
      stops: [[0, 'hsl(245, 100%, 50%)'], [0.3, 'hsl(245, 100%, 30%)'], [1, 'hsl(245, 100%, 10%)']],
    });
    // The first frame (at mount) fills the view; the light then stands at (0, 0).
    expect(seas(rec)).toMatchObject([sea(0, 0)]);
    expect(rec.of('fillRect').map((c) => c.args)).toEqual([[0, 0, 1000, 800]]);
    rec.clear();
    frames.step(3);
    expect(seas(rec)).toHaveLength(0);
    expect(rec.of('fillRect')).toHaveLength(0);
    const copies = rec.of('drawImage').filter((c) => c.args.length === 3);
    expect(copies).toHaveLength(3);
    expect(copies.map((c) => c.args.slice(1))).toEqual([[0, 0], [0, 0], [0, 0]]);
    expect(seas(sprites)).toMatchObject([sea(0, 0)]);
    expect(sprites.of('fillRect').map((c) => c.args)).toEqual([[0, 0, 1000, 800]]);

    box.dispatchEvent(new MouseEvent('mousemove', { clientX: 50, clientY: 60 }));
    rec.clear();
    frames.step();
    expect(seas(rec)).toMatchObject([sea(50, 60)]);
    expect(rec.of('fillRect')).toHaveLength(1);
    rec.clear();
    frames.step(2);
    expect(rec.of('fillRect')).toHaveLength(0);
    expect(seas(sprites)).toMatchObject([sea(0, 0), sea(50, 60)]);
  });
});

describe('the scene', () => {
  it('starts with the light in the top-left corner and fills each frame from the light', () => {
    const { box, frames, scene, rec } = setup();
    // Every frame covers the view: the canvas is opaque.
    expect(vi.mocked(HTMLCanvasElement.prototype.getContext).mock.contexts[0]).toBe(box.querySelector('canvas'));
    expect(HTMLCanvasElement.prototype.getContext).toHaveBeenNthCalledWith(1, '2d', { alpha: false });
    expect(scene.jellyfish).toHaveLength(12);
    expect(scene.glows).toHaveLength(400);
    expect(frames.pending).toBe(1);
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
