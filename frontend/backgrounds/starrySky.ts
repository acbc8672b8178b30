// The starry sky: 600 drifting, glowing stars that the pointer attracts, three slowly turning
// nebulae, and trails made by fading the previous frames with one translucent fill per frame.
// The scene is plain logic over a canvas; StarryBackground.tsx mounts it and feeds it events.
// Stars are stamped from sprites painted once: a star's glow, a radial gradient from its colour
// to transparent, is the same picture at every size and opacity, so one glow per whole degree of
// hue is painted up front and stamped at the star's size with its alpha as globalAlpha. Each
// nebula's gradient is made once, when the nebula is made, and fills its turning arc every frame:
// a nebula is large and faint, and a painted disc stamped over the fading trails loses the
// gradient's dithering and shows rings.
import { randomRange, windowFrames, type FrameScheduler, type RandomSource } from './frame';
import { documentCanvas, SpriteSheet, type CanvasFactory } from './sprites';

export const STAR_COUNT = 600;
export const NEBULA_COUNT = 3;
/** Pointer idleness after which some stars start to twinkle, in wall-clock milliseconds. */
export const TWINKLE_IDLE_MS = 5000;
const ATTRACT_RADIUS = 100;
const ATTRACT_PULL = 0.2;
const DAMPING = 0.99;
const SKY = 'rgb(0, 4, 40)';
const FADE = 'rgba(0, 4, 40, 0.1)';
/** Radius of the painted star glow in CSS px: the largest star size. */
const GLOW_RADIUS = 5;

export interface Star {
  x: number;
  y: number;
  size: number;
  speedX: number;
  speedY: number;
  hue: number;
  opacity: number;
  twinkle: boolean;
  twinkleSpeed: number;
  twinkleDirection: boolean;
}

export interface Nebula {
  radius: number;
  rotation: number;
  speed: number;
  hue: number;
}

/** The parts of a 2D drawing context that the sky uses. */
export type SkyContext = Pick<
  CanvasRenderingContext2D,
  'setTransform' | 'scale' | 'fillRect' | 'drawImage' | 'beginPath' | 'arc' | 'fill' | 'createRadialGradient'
> & {
  fillStyle: CanvasRenderingContext2D['fillStyle'];
  globalAlpha: number;
};

/** The parts of a canvas that the sky uses. */
export interface SkyCanvas {
  width: number;
  height: number;
  style: { width: string; height: string };
}

export interface StarrySkyOptions {
  random?: RandomSource;
  /** Wall clock in milliseconds (twinkle phase and pointer idleness). */
  now?: () => number;
  frames?: FrameScheduler;
  /** Makes the canvases the sprites are painted into; the document's by default. */
  makeCanvas?: CanvasFactory;
}

/** The colour at the centre of a star's glow, for a hue in whole degrees; it fades to transparent. */
export function starColour(hue: number): string {
  return `hsla(${hue}, 100%, 90%, 1)`;
}

/** The colour at the centre of a nebula; it fades to transparent at its radius. */
export function nebulaColour(hue: number): string {
  return `hsla(${hue}, 70%, 60%, 0.1)`;
}

/** The whole degree of hue whose painted glow stands for a star's hue. */
export function glowIndex(hue: number): number {
  return Math.round(hue) % 360;
}

/** A radial gradient centred at (x, y) from `colour` at its centre to transparent at radius r. */
function glowGradient(ctx: Pick<CanvasRenderingContext2D, 'createRadialGradient'>, x: number, y: number, r: number, colour: string): CanvasGradient {
  const gradient = ctx.createRadialGradient(x, y, 0, x, y, r);
  gradient.addColorStop(0, colour);
  gradient.addColorStop(1, 'transparent');
  return gradient;
}

/** A star glow of radius r centred at (r, r). */
function paintGlow(ctx: CanvasRenderingContext2D, r: number, colour: string): void {
  ctx.fillStyle = glowGradient(ctx, r, r, r, colour);
  ctx.beginPath();
  ctx.arc(r, r, r, 0, Math.PI * 2);
  ctx.fill();
}

export function makeStar(width: number, height: number, random: RandomSource): Star {
  return {
    x: randomRange(0, width, random),
    y: randomRange(0, height, random),
    size: randomRange(1, 5, random),
    speedX: randomRange(-0.4, 0.4, random),
    speedY: randomRange(-0.4, 0.4, random),
    hue: randomRange(0, 360, random),
    opacity: randomRange(0.2, 1, random),
    twinkle: false,
    twinkleSpeed: randomRange(0.01, 0.04, random),
    twinkleDirection: random() > 0.5,
  };
}

export function makeNebula(random: RandomSource): Nebula {
  return {
    radius: randomRange(50, 150, random),
    rotation: randomRange(0, Math.PI * 2, random),
    speed: randomRange(-0.0005, 0.0005, random),
    hue: randomRange(0, 360, random),
  };
}

/**
 * Moves one star by a frame: pull towards the pointer when it is within 100 px, drift, wrap at
 * the edges (a star exactly on an edge stays), damp the speed and turn the hue.
 */
export function stepStar(star: Star, pointerX: number, pointerY: number, width: number, height: number): void {
  const dx = pointerX - star.x;
  const dy = pointerY - star.y;
  const d2 = dx * dx + dy * dy;
  if (d2 < ATTRACT_RADIUS * ATTRACT_RADIUS) {
    // Along the angle atan2(dy, dx): its cosine and sine are dx / d and dy / d.
    const d = Math.sqrt(d2);
    star.speedX += d > 0 ? (ATTRACT_PULL * dx) / d : ATTRACT_PULL;
    star.speedY += d > 0 ? (ATTRACT_PULL * dy) / d : 0;
  }
  star.x += star.speedX;
  star.y += star.speedY;
  if (star.x < 0) star.x = width;
  else if (star.x > width) star.x = 0;
  if (star.y < 0) star.y = height;
  else if (star.y > height) star.y = 0;
  star.speedX *= DAMPING;
  star.speedY *= DAMPING;
  star.hue = (star.hue + 0.1) % 360;
}

export class StarrySky {
  width = 0;
  height = 0;
  ratio = 1;
  stars: Star[] = [];
  nebulae: Nebula[] = [];
  pointerX = 0;
  pointerY = 0;
  lastMove: number;
  twinkling = false;
  /** One painted glow per whole degree of hue, at the pixel ratio it was painted for. */
  glows: SpriteSheet | null = null;
  /** Each nebula's gradient, by list position, made with the nebula. */
  nebulaFills: CanvasGradient[] = [];
  private pendingFrame: number | null = null;
  private readonly makeCanvas: CanvasFactory;
  private readonly random: RandomSource;
  private readonly now: () => number;
  private readonly frames: FrameScheduler;
  private readonly ctx: SkyContext | null;
  private readonly tick = () => {
    this.pendingFrame = null;
    this.frame();
  };

  constructor(
    private readonly canvas: SkyCanvas | null,
    ctx: SkyContext | null,
    options: StarrySkyOptions = {},
  ) {
    this.ctx = canvas ? ctx : null;
    this.random = options.random ?? Math.random;
    this.now = options.now ?? Date.now;
    this.frames = options.frames ?? windowFrames();
    this.makeCanvas = options.makeCanvas ?? documentCanvas;
    this.lastMove = this.now();
  }

  /** True while a frame of the loop is requested. */
  get running(): boolean {
    return this.pendingFrame !== null;
  }

  /**
   * Sizes the surface to w × h CSS pixels at ratio r and publishes the size; every publication
   * rebuilds the sky, an unchanged size included. A zero side stops the loop and empties the sky.
   */
  resize(w: number, h: number, r: number): void {
    const ratio = r > 0 && Number.isFinite(r) ? r : 1;
    this.ratio = ratio;
    if (this.canvas) {
      this.canvas.width = w * ratio;
      this.canvas.height = h * ratio;
      this.canvas.style.width = `${w}px`;
      this.canvas.style.height = `${h}px`;
    }
    this.width = w;
    this.height = h;
    this.rebuild();
  }

  /** Paints the sky opaque, makes new stars and nebulae, and restarts the loop. */
  rebuild(): void {
    if (!this.width || !this.height) {
      this.cancelFrame();
      this.stars = [];
      this.nebulae = [];
      return;
    }
    const ctx = this.ctx;
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = SKY;
    ctx.fillRect(0, 0, this.width * this.ratio, this.height * this.ratio);
    ctx.scale(this.ratio, this.ratio);
    this.stars = Array.from({ length: STAR_COUNT }, () => makeStar(this.width, this.height, this.random));
    this.nebulae = Array.from({ length: NEBULA_COUNT }, () => makeNebula(this.random));
    this.paintGlows();
    const cx = this.width / 2;
    const cy = this.height / 2;
    this.nebulaFills = this.nebulae.map((n) => glowGradient(ctx, cx, cy, n.radius, nebulaColour(n.hue)));
    this.cancelFrame();
    this.frame();
  }

  /** Paints the star glows, once per pixel ratio. */
  private paintGlows(): void {
    if (!this.glows || this.glows.ratio !== this.ratio) {
      this.glows = new SpriteSheet(
        360,
        2 * GLOW_RADIUS,
        this.ratio,
        (ctx, hue) => paintGlow(ctx, GLOW_RADIUS, starColour(hue)),
        this.makeCanvas,
      );
    }
  }

  /** Draws one frame and requests the next. */
  frame(): void {
    const ctx = this.ctx;
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.scale(this.ratio, this.ratio);
    ctx.fillStyle = FADE;
    ctx.fillRect(0, 0, this.width, this.height);
    this.drawNebulae(ctx);
    const now = this.now();
    this.update(now);
    this.drawStars(ctx, now);
    this.pendingFrame = this.frames.request(this.tick);
  }

  /** Advances the twinkle switch and every star by one frame. */
  update(now: number): void {
    if (now - this.lastMove > TWINKLE_IDLE_MS) {
      if (!this.twinkling) {
        this.twinkling = true;
        for (const star of this.stars) star.twinkle = this.random() < 0.3;
      }
    } else {
      this.twinkling = false;
    }
    for (const star of this.stars) stepStar(star, this.pointerX, this.pointerY, this.width, this.height);
  }

  /** Records a pointer movement in window client coordinates. */
  pointerMoved(x: number, y: number): void {
    this.pointerX = x;
    this.pointerY = y;
    this.lastMove = this.now();
  }

  /** Stops the loop; the scene can be sized again later. */
  stop(): void {
    this.cancelFrame();
  }

  private cancelFrame(): void {
    if (this.pendingFrame !== null) this.frames.cancel(this.pendingFrame);
    this.pendingFrame = null;
  }

  /**
   * Each nebula: the three-quarter disc from `rotation` to `rotation` + 1.5π about the view centre,
   * closed by its chord, filled with the nebula's gradient; then the nebula turns.
   */
  private drawNebulae(ctx: SkyContext): void {
    const cx = this.width / 2;
    const cy = this.height / 2;
    this.nebulae.forEach((nebula, i) => {
      ctx.beginPath();
      ctx.arc(cx, cy, nebula.radius, nebula.rotation, nebula.rotation + Math.PI * 1.5);
      ctx.fillStyle = this.nebulaFills[i];
      ctx.fill();
      nebula.rotation += nebula.speed;
    });
  }

  /** Each star: the glow of its hue, stamped at its size with its alpha. */
  private drawStars(ctx: SkyContext, now: number): void {
    const glows = this.glows;
    if (!glows) return;
    for (const star of this.stars) {
      let alpha = star.opacity;
      if (this.twinkling && star.twinkle) {
        const phase = now * star.twinkleSpeed;
        alpha *= 0.5 + 0.5 * (star.twinkleDirection ? Math.sin(phase) : Math.cos(phase));
      }
      ctx.globalAlpha = alpha;
      glows.stamp(ctx, glowIndex(star.hue), star.x, star.y, star.size);
    }
    ctx.globalAlpha = 1;
  }
}
