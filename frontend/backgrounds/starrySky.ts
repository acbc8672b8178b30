// The starry sky: 600 drifting, glowing stars that the pointer attracts, three slowly turning
// nebulae, and trails made by fading the previous frames with one translucent fill per frame.
// The scene is plain logic over a canvas; StarryBackground.tsx mounts it and feeds it events.
import { randomRange, windowFrames, type FrameScheduler, type RandomSource } from './frame';

export const STAR_COUNT = 600;
export const NEBULA_COUNT = 3;
/** Pointer idleness after which some stars start to twinkle, in wall-clock milliseconds. */
export const TWINKLE_IDLE_MS = 5000;
const ATTRACT_RADIUS = 100;
const ATTRACT_PULL = 0.2;
const DAMPING = 0.99;
const SKY = 'rgb(0, 4, 40)';
const FADE = 'rgba(0, 4, 40, 0.1)';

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
  'setTransform' | 'scale' | 'fillRect' | 'beginPath' | 'arc' | 'fill' | 'createRadialGradient'
> & { fillStyle: CanvasRenderingContext2D['fillStyle'] };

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
  if (Math.hypot(dx, dy) < ATTRACT_RADIUS) {
    const angle = Math.atan2(dy, dx);
    star.speedX += ATTRACT_PULL * Math.cos(angle);
    star.speedY += ATTRACT_PULL * Math.sin(angle);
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
  private pendingFrame: number | null = null;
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
    this.cancelFrame();
    this.frame();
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

  private drawNebulae(ctx: SkyContext): void {
    const cx = this.width / 2;
    const cy = this.height / 2;
    for (const nebula of this.nebulae) {
      ctx.beginPath();
      ctx.arc(cx, cy, nebula.radius, nebula.rotation, nebula.rotation + Math.PI * 1.5);
      const gradient = ctx.createRadialGradient(cx, cy, 0, cx, cy, nebula.radius);
      gradient.addColorStop(0, `hsla(${nebula.hue}, 70%, 60%, 0.1)`);
      gradient.addColorStop(1, 'transparent');
      ctx.fillStyle = gradient;
      ctx.fill();
      nebula.rotation += nebula.speed;
    }
  }

  private drawStars(ctx: SkyContext, now: number): void {
    for (const star of this.stars) {
      ctx.beginPath();
      let alpha = star.opacity;
      if (this.twinkling && star.twinkle) {
        const phase = now * star.twinkleSpeed;
        alpha *= 0.5 + 0.5 * (star.twinkleDirection ? Math.sin(phase) : Math.cos(phase));
      }
      ctx.arc(star.x, star.y, star.size, 0, Math.PI * 2);
      const gradient = ctx.createRadialGradient(star.x, star.y, 0, star.x, star.y, star.size);
      gradient.addColorStop(0, `hsla(${star.hue}, 100%, 90%, ${alpha})`);
      gradient.addColorStop(1, 'transparent');
      ctx.fillStyle = gradient;
      ctx.fill();
    }
  }
}
