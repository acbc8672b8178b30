// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ManualFramePump, seededRandom } from './frame';
import { recordCanvases, recordingBox, recordingContext, sizeBox, type RecordedCall } from './recordingContext';
import { Snowflake, type SnowView } from './Snowflake';
import { mountSnow } from './snowScene';
import { drawTrees, SnowTree } from './SnowTree';

function setup(width = 1000, height = 800) {
  const { box, rec } = recordingBox(width, height);
  const frames = new ManualFramePump();
  const mounted = mountSnow(box, { frames, random: seededRandom(9) });
  return { box, frames, mounted, scene: mounted.scene!, rec };
}

const view = (): SnowView => ({ width: 1000, height: 800, random: seededRandom(1) });

afterEach(() => {
  document.body.innerHTML = '';
});

describe('Snowflake', () => {
  it.each([
    ['fallen wholly below the bottom', [500, 806], { x: 500, y: 0 }],
    ['touching the bottom edge', [500, 804], { x: 500, y: 805 }],
    ['wholly past the right edge', [1006, 400], { x: 0, y: 401 }],
    ['wholly past the left edge', [-6, 400], { x: 1000, y: 401 }],
  ])('one %s is wrapped to the opposite edge as needed', (_name, [x, y], after) => {
    const { rec } = recordCanvases();
    const f = new Snowflake(view(), rec.ctx, x, y, 5, 1);
    f.render();
    expect({ x: f.x, y: f.y }).toEqual(after);
  });

  it('falls straight down and draws a soft white disc, painted once per radius and stamped', () => {
    const { rec, sprites } = recordCanvases();
    const v = view();
    const f = new Snowflake(v, rec.ctx, 100, 100, 4, 0.75);
    const g = new Snowflake(v, rec.ctx, 300, 100, 4, 0.5);
    for (let i = 0; i < 10; i++) [f, g].forEach((flake) => flake.render());
    expect({ x: f.x, y: f.y }).toEqual({ x: 100, y: 107.5 });
    expect(sprites.gradients).toHaveLength(1);
    expect(sprites.gradients[0].args).toEqual([4, 4, 0, 4, 4, 4]);
    expect(sprites.gradients[0].stops).toEqual([
      [0, 'rgba(255, 255, 255, 1)'],
      [0.5, 'rgba(255, 255, 255, 0.2)'],
      [1, 'rgba(255, 255, 255, 0)'],
    ]);
    expect(rec.of('drawImage').slice(-2).map((c) => c.args.slice(1))).toEqual([
      [96, 103.5, 8, 8],
      [296, 101, 8, 8],
    ]);
    f.gradient();
    expect(rec.gradients.at(-1)?.args).toEqual([100, 107.5, 0, 100, 107.5, 4]);
  });
});

describe('SnowTree', () => {
  it('has branches at 30° whose lowest pair reaches its width and highest pair twice the spacing', () => {
    const rec = recordingContext();
    const tree = new SnowTree(view(), rec.ctx, 300, 720, 200, 60, 'rgb(255, 255, 255)');
    const branches = tree.branches();
    expect(tree.splitNum).toBeGreaterThanOrEqual(10);
    expect(tree.splitNum).toBeLessThanOrEqual(30);
    expect(branches).toHaveLength(tree.splitNum - 1);
    expect(branches[0].right[0] - 300).toBeCloseTo(60, 9);
    expect(300 - branches.at(-1)!.left[0]).toBeCloseTo(2 * tree.bSplit, 9);
    for (const b of branches) {
      const rise = b.from[1] - b.right[1];
      expect(rise / (b.right[0] - b.from[0])).toBeCloseTo(Math.tan(Math.PI / 6), 9);
      expect(b.left[1]).toBe(b.right[1]);
    }
    expect(branches.at(-1)!.from[1]).toBeGreaterThan(720 - 200);
  });

  it('a row of trees is drawn as one batch of 3 px trunks and one of 1 px branches in its colour', () => {
    const rec = recordingContext();
    const trees = [300, 500].map((x) => new SnowTree(view(), rec.ctx, x, 720, 200, 60, 'rgb(126, 158, 209)'));
    drawTrees(rec.ctx, trees);
    const [trunks, branches] = rec.of('stroke');
    expect(rec.of('stroke')).toHaveLength(2);
    expect(trunks.state).toMatchObject({ lineCap: 'round', strokeStyle: 'rgb(126, 158, 209)', lineWidth: 3 });
    expect(branches.state).toMatchObject({ lineCap: 'round', strokeStyle: 'rgb(126, 158, 209)', lineWidth: 1 });
    const segments = (from: number, to: number) => {
      const out: number[][] = [];
      const calls = rec.calls.slice(from, to);
      calls.forEach((c, k) => c.name === 'lineTo' && out.push([...(calls[k - 1].args as number[]), ...(c.args as number[])]));
      return out;
    };
    const at = (c: RecordedCall) => rec.calls.indexOf(c);
    expect(segments(0, at(trunks))).toEqual(trees.map((t) => [t.x, 720, t.x, 520]));
    expect(segments(at(trunks), at(branches))).toEqual(
      trees.flatMap((t) => t.branches().flatMap((b) => [[...b.from, ...b.right], [...b.from, ...b.left]])),
    );
  });
});

describe('the scene', () => {
  it.each([
    [1000, { small: 80, big: 80, back: 16, front: 30 }],
    [768, { small: 80, big: 80, back: 16, front: 30 }],
    [767, { small: 25, big: 25, back: 8, front: 15 }],
  ])('a box %i px wide at mount has %o, and keeps the counts when it grows', (width, counts) => {
    const { box, scene } = setup(width, 600);
    const count = () => ({ small: scene.small.length, big: scene.big.length, back: scene.back.length, front: scene.front.length });
    expect(count()).toEqual(counts);
    sizeBox(box, 1600, 900);
    window.dispatchEvent(new Event('resize'));
    expect(count()).toEqual(counts);
  });

  it('makes small flakes, big flakes and trees in their ranges on the line at 90%', () => {
    const { scene } = setup();
    for (const f of scene.small) expect([f.r >= 1 && f.r <= 5, f.v.y >= 0 && f.v.y < 1]).toEqual([true, true]);
    for (const f of scene.big) expect([f.r >= 10 && f.r <= 15, f.v.y >= 0.3 && f.v.y < 1.3]).toEqual([true, true]);
    for (const t of scene.back) expect([t.y, t.t >= 200 && t.t <= 400, t.c]).toEqual([720, true, 'rgb(126, 158, 209)']);
    for (const t of scene.front) expect([t.y, t.t >= 100 && t.t <= 300, t.c]).toEqual([720, true, 'rgb(255, 255, 255)']);
  });

  it('clears each frame and draws small flakes, back trees, front trees, then big flakes', () => {
    const { frames, scene, rec } = setup(500, 400);
    rec.clear();
    frames.step();
    const small = new Set(scene.small.map((f) => f.r));
    const big = new Set(scene.big.map((f) => f.r));
    const order = rec.calls.flatMap((c) => {
      if (c.name === 'clearRect') return ['clear'];
      if (c.name === 'stroke') return [c.state.strokeStyle === 'rgb(126, 158, 209)' ? 'back' : 'front'];
      if (c.name !== 'drawImage') return [];
      const r = (c.args[3] as number) / 2;
      return [small.has(r) && !big.has(r) ? 'small' : 'big'];
    });
    const runs = order.filter((name, i) => name !== order[i - 1]);
    expect(runs).toEqual(['clear', 'small', 'back', 'front', 'big']);
    expect(order.filter((n) => n === 'small' || n === 'big')).toHaveLength(scene.small.length + scene.big.length);
    expect(rec.of('clearRect')[0].args).toEqual([0, 0, 500, 400]);
  });

  it('a resize places everything anew and keeps sizes, speeds and shapes', () => {
    const { box, scene } = setup();
    const shapes = () => [
      scene.small.map((f) => [f.r, f.v.y]),
      scene.front.map((t) => [t.t, t.w, t.splitNum]),
    ];
    const before = shapes();
    const xs = scene.front.map((t) => t.x);
    sizeBox(box, 1200, 500);
    window.dispatchEvent(new Event('resize'));
    expect(shapes()).toEqual(before);
    expect(scene.front.map((t) => t.x)).not.toEqual(xs);
    expect(scene.front.every((t) => t.y === 450 && t.x >= 0 && t.x <= 1200)).toBe(true);
    expect(scene.big.every((f) => f.y >= 0 && f.y <= 500)).toBe(true);
  });

  it('pauses while the box has no size, resumes after, and unmounting takes everything down', () => {
    const { box, frames, mounted } = setup();
    sizeBox(box, 1000, 0);
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(0);
    sizeBox(box, 1000, 800);
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(1);
    mounted.stop();
    expect(frames.pending).toBe(0);
    expect(box.querySelector('canvas')).toBeNull();
    window.dispatchEvent(new Event('resize'));
    expect(frames.pending).toBe(0);
  });

  it('without a 2D context shows only the sky gradient', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const box = document.createElement('div');
    const frames = new ManualFramePump();
    const mounted = mountSnow(box, { frames });
    expect(mounted.scene).toBeNull();
    expect(box.querySelector('canvas')?.style.background).toContain('linear-gradient');
    expect(frames.pending).toBe(0);
  });
});
