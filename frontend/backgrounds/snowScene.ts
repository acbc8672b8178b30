// The snow scene: flakes fall straight down over a pale sky, small ones behind a row of pale blue
// and white fir trees and large ones in front of them. The scene lives in its component's mount
// step: mountSnow sets it up in a box and gives back its cleanup.
import { randomInt } from './frame';
import { Snowflake, snowflakeSprites, type SnowView } from './Snowflake';
import { drawTrees, SnowTree } from './SnowTree';
import { appendCanvas, boxSize, detachCanvas, FILL_CANVAS, pixelSide, sceneEnv, type SceneOptions } from './surface';

/** Below this width at mount the scene makes about a third of the flakes and half the trees. */
const NARROW = 768;

export function snowCounts(width: number) {
  const wide = width >= NARROW;
  return { small: wide ? 80 : 25, big: wide ? 80 : 25, back: wide ? 16 : 8, front: wide ? 30 : 15 };
}

export interface SnowScene {
  view: SnowView;
  small: Snowflake[];
  big: Snowflake[];
  back: SnowTree[];
  front: SnowTree[];
  readonly running: boolean;
}

export interface MountedSnow {
  scene: SnowScene | null;
  stop(): void;
}

/** Sets the scene up in the box; without a 2D context only the canvas with its sky is added. */
export function mountSnow(box: HTMLElement, options: SceneOptions = {}): MountedSnow {
  const env = sceneEnv(options);
  const canvas = appendCanvas(box, { ...FILL_CANVAS, background: 'linear-gradient(to bottom, #acb6e5, #74ebd5)' });
  const ctx = canvas.getContext('2d');
  if (!ctx) return { scene: null, stop: () => detachCanvas(box, canvas) };

  const view: SnowView = { width: 1, height: 1, random: env.random, flakes: snowflakeSprites() };
  let empty = false;
  const size = () => {
    const { width, height } = boxSize(box);
    view.width = canvas.width = pixelSide(width);
    view.height = canvas.height = pixelSide(height);
    empty = width < 1 || height < 1;
  };
  size();

  const int = (min: number, max: number) => randomInt(min, max, env.random);
  const { width: W, height: H } = view;
  const counts = snowCounts(W);
  const flake = (rMin: number, rMax: number, extra: number) =>
    new Snowflake(view, ctx, int(0, W), int(0, H), int(rMin, rMax), env.random() + extra);
  const tree = (tMin: number, tMax: number, wMin: number, wMax: number, colour: string) =>
    new SnowTree(view, ctx, int(0, W), 0.9 * H, int(tMin, tMax), int(wMin, wMax), colour);
  const scene: SnowScene = {
    view,
    small: Array.from({ length: counts.small }, () => flake(1, 5, 0)),
    big: Array.from({ length: counts.big }, () => flake(10, 15, 0.3)),
    back: Array.from({ length: counts.back }, () => tree(200, 400, 50, 100, 'rgb(126, 158, 209)')),
    front: Array.from({ length: counts.front }, () => tree(100, 300, 20, 100, 'rgb(255, 255, 255)')),
    get running() {
      return pending !== null;
    },
  };

  let pending: number | null = null;
  const frame = () => {
    pending = env.frames.request(frame);
    ctx.clearRect(0, 0, view.width, view.height);
    for (const f of scene.small) f.render();
    // Each row of trees is one colour: drawn as one batch of trunks and one of branches.
    drawTrees(ctx, scene.back);
    drawTrees(ctx, scene.front);
    for (const f of scene.big) f.render();
  };
  const cancel = () => {
    if (pending !== null) env.frames.cancel(pending);
    pending = null;
  };
  // Places every flake and tree anew for the new size; an empty box pauses the loop.
  const onResize = () => {
    size();
    for (const item of [...scene.small, ...scene.back, ...scene.front, ...scene.big]) item.resize();
    if (empty) cancel();
    else if (pending === null) frame();
  };

  if (!empty) frame();
  window.addEventListener('resize', onResize);
  return {
    scene,
    stop() {
      cancel();
      window.removeEventListener('resize', onResize);
      detachCanvas(box, canvas);
    },
  };
}
