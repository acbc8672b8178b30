// The jellyfish scene: a deep-blue sea lit by a light that follows the pointer over the box, with
// pulsing jellyfish and blinking glow points, both brighter near the light. The scene lives in
// its component's mount step: mountJellyfish sets it up in a box and gives back its cleanup.
// The glow points stamp one glow painted at mount. The sea's gradient fills the view while the
// light moves; once the light stands still it is painted once more into a canvas of the view's
// size, which is copied each frame until the light moves again (a copy costs a small part of a
// full-window gradient).
import { Jellyfish, type JellyfishView } from './Jellyfish';
import { JellyfishGlowParticle } from './JellyfishGlowParticle';
import { documentCanvas, type SpriteSurface } from './sprites';
import { appendCanvas, boxSize, detachCanvas, pixelSide, sceneEnv, type SceneOptions } from './surface';

/** Largest step of the light towards its target on each axis, px per frame. */
export const LIGHT_STEP = 100;
/** How close to an edge the pointer must leave the box for the light to snap to that edge. */
const EDGE_SNAP = 5;

/** Creature counts for a view of W × H pixels: they grow with the area, never below one. */
export function jellyfishCounts(width: number, height: number): { jellyfish: number; glows: number } {
  return {
    jellyfish: Math.max(1, Math.floor(0.000015 * width * height)),
    glows: Math.max(1, Math.floor(0.0005 * width * height)),
  };
}

/** One axis of the light's move: towards the target by at most LIGHT_STEP. */
export function stepLight(light: number, target: number): number {
  return target > light ? Math.min(light + LIGHT_STEP, target) : Math.max(light - LIGHT_STEP, target);
}

/** Where the light's target goes when the pointer leaves the box: onto an edge within 5 px of it. */
export function snapToEdge(target: number, side: number): number {
  if (target < EDGE_SNAP) return 0;
  if (target > side - EDGE_SNAP) return side;
  return target;
}

export interface JellyfishScene {
  view: JellyfishView;
  light: { x: number; y: number };
  target: { x: number; y: number };
  jellyfish: Jellyfish[];
  glows: JellyfishGlowParticle[];
  /** True while a frame is requested. */
  readonly running: boolean;
}

export interface MountedJellyfish {
  scene: JellyfishScene | null;
  stop(): void;
}

/** Sets the scene up in the box; without a 2D context only the canvas is added. */
export function mountJellyfish(box: HTMLElement, options: SceneOptions = {}): MountedJellyfish {
  const env = sceneEnv(options);
  const canvas = appendCanvas(box, { display: 'block', width: '100%', height: '100%' });
  // Opaque: every frame begins by covering the whole view with the sea.
  const ctx = canvas.getContext('2d', { alpha: false });
  if (!ctx) return { scene: null, stop: () => detachCanvas(box, canvas) };

  const view: JellyfishView = { width: 1, height: 1, diagonal: 1, random: env.random, glow: JellyfishGlowParticle.paintGlow() };
  let radius = 1;
  let pending: number | null = null;
  /** The sea painted for the light where it stands, and whether it shows the light's position. */
  let stillSea: SpriteSurface | null = null;
  let stillSeaValid = false;
  /** The light position of the last frame; NaN after a sizing, so that the next frame paints anew. */
  let last = { x: NaN, y: NaN };

  const paintSea = (target: CanvasRenderingContext2D, x: number, y: number) => {
    const gradient = target.createRadialGradient(x, y, 0, x, y, radius);
    gradient.addColorStop(0, 'hsl(245, 100%, 50%)');
    gradient.addColorStop(0.3, 'hsl(245, 100%, 30%)');
    gradient.addColorStop(1, 'hsl(245, 100%, 10%)');
    target.fillStyle = gradient;
    target.fillRect(0, 0, view.width, view.height);
  };
  const scene: JellyfishScene = {
    view,
    light: { x: 0, y: 0 },
    target: { x: 0, y: 0 },
    jellyfish: [],
    glows: [],
    get running() {
      return pending !== null;
    },
  };

  const frame = () => {
    pending = env.frames.request(frame);
    scene.light.x = stepLight(scene.light.x, scene.target.x);
    scene.light.y = stepLight(scene.light.y, scene.target.y);
    const { x, y } = scene.light;
    if (x !== last.x || y !== last.y) {
      paintSea(ctx, x, y);
      stillSeaValid = false;
      last = { x, y };
    } else {
      if (!stillSeaValid) {
        stillSea ??= documentCanvas(view.width, view.height, true);
        if (stillSea) paintSea(stillSea.ctx, x, y);
        stillSeaValid = stillSea !== null;
      }
      if (stillSea && stillSeaValid) ctx.drawImage(stillSea.canvas, 0, 0);
      else paintSea(ctx, x, y);
    }
    for (const glow of scene.glows) glow.render(ctx, x, y);
    ctx.globalAlpha = 1;
    for (const fish of scene.jellyfish) fish.render(ctx, x, y);
  };
  const cancel = () => {
    if (pending !== null) env.frames.cancel(pending);
    pending = null;
  };

  // Sizes the canvas from the box and makes every creature anew; an empty box pauses the loop.
  const size = () => {
    const { width, height } = boxSize(box);
    view.width = canvas.width = pixelSide(width);
    view.height = canvas.height = pixelSide(height);
    radius = Math.hypot(view.width / 2, view.height / 2);
    view.diagonal = Math.hypot(view.width, view.height);
    stillSea = null;
    stillSeaValid = false;
    last = { x: NaN, y: NaN };
    const counts = jellyfishCounts(view.width, view.height);
    scene.jellyfish = Array.from({ length: counts.jellyfish }, () => new Jellyfish(view, true));
    scene.glows = Array.from({ length: counts.glows }, () => new JellyfishGlowParticle(view));
    if (width < 1 || height < 1) cancel();
    else if (pending === null) frame();
  };

  const onMove = (e: MouseEvent) => {
    const rect = box.getBoundingClientRect();
    scene.target.x = e.clientX - rect.left;
    scene.target.y = e.clientY - rect.top;
  };
  const onLeave = () => {
    scene.target.x = snapToEdge(scene.target.x, view.width);
    scene.target.y = snapToEdge(scene.target.y, view.height);
  };

  size();
  box.addEventListener('mousemove', onMove);
  box.addEventListener('mouseleave', onLeave);
  window.addEventListener('resize', size);

  return {
    scene,
    stop() {
      cancel();
      box.removeEventListener('mousemove', onMove);
      box.removeEventListener('mouseleave', onLeave);
      window.removeEventListener('resize', size);
      detachCanvas(box, canvas);
    },
  };
}
