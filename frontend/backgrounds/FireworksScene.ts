// The fireworks scene: rockets rise from the bottom edge and burst into one of four patterns on a
// black sky with fading trails; now and then a ladder firework climbs in zig-zag stages; a click
// launches a rocket to the clicked point. The scene owns its canvas in the box.
import { FireworkParticle, type FireworkShape } from './FireworkParticle';
import { randomRange } from './frame';
import { Rocket } from './Rocket';
import { appendCanvas, boxSize, detachCanvas, FILL_CANVAS, pixelSide, sceneEnv, type SceneEnv, type SceneOptions } from './surface';

const BURST_SHAPES: FireworkShape[] = ['circle', 'heart', 'spiral', 'random'];
const LADDER_STAGES = 10;
const LADDER_STAGE_MS = 100;
/** The highest pixel ratio the canvas follows: denser screens get a softer picture, not more work. */
const MAX_DPR = 1.5;

export interface FireworksOptions extends SceneOptions {
  /** Timers of the ladder stages; the window's by default. */
  setTimer?: (callback: () => void, ms: number) => number;
  clearTimer?: (id: number) => void;
}

export class FireworksScene {
  readonly MAX_PARTICLES = 2000;
  readonly MAX_FIREWORKS = 8;
  readonly canvas: HTMLCanvasElement;
  readonly context: CanvasRenderingContext2D;
  width = 0;
  height = 0;
  dpr = 1;
  fireworks: Rocket[] = [];
  particles: FireworkParticle[] = [];
  rafRef: number | null = null;
  readonly onClickHandler = (e: MouseEvent) => this.onClick(e);
  readonly onResizeHandler = () => this.onResize();
  private readonly env: SceneEnv;
  private readonly setTimer: NonNullable<FireworksOptions['setTimer']>;
  private readonly clearTimer: NonNullable<FireworksOptions['clearTimer']>;
  /** Ladder stages still to come; cancelled when the scene is destroyed. */
  private readonly stageTimers = new Set<number>();
  /** Set while the box has no size: the loop waits for a resize that gives it one. */
  private waitingForSize = false;
  private readonly frame = () => this.render();

  /** Fails with "Failed to get 2D context" when the canvas has none, and takes the canvas out of the box. */
  constructor(readonly container: HTMLElement, options: FireworksOptions = {}) {
    this.env = sceneEnv(options);
    this.setTimer = options.setTimer ?? ((cb, ms) => window.setTimeout(cb, ms));
    this.clearTimer = options.clearTimer ?? ((id) => window.clearTimeout(id));
    this.canvas = appendCanvas(container, { ...FILL_CANVAS, pointerEvents: 'none' });
    const context = this.canvas.getContext('2d');
    if (!context) {
      // A scene that cannot draw leaves nothing behind in the box.
      detachCanvas(container, this.canvas);
      throw new Error('Failed to get 2D context');
    }
    this.context = context;
    this.setParameters();
    this.bindEvent();
  }

  /** Sizes the canvas from the box at the capped pixel ratio; drawing stays in CSS px. */
  setParameters(): void {
    const { width, height } = boxSize(this.container);
    this.width = width;
    this.height = height;
    this.dpr = Math.min(this.env.pixelRatio() || 1, MAX_DPR);
    this.canvas.width = pixelSide(width * this.dpr);
    this.canvas.height = pixelSide(height * this.dpr);
    this.canvas.style.width = `${width}px`;
    this.canvas.style.height = `${height}px`;
    this.context.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
  }

  bindEvent(): void {
    this.container.addEventListener('click', this.onClickHandler);
    window.addEventListener('resize', this.onResizeHandler);
  }

  /** A rocket from the bottom edge straight below the click to the clicked point, whatever the limits. */
  onClick(event: MouseEvent): void {
    const rect = this.container.getBoundingClientRect();
    const x = event.clientX - rect.left;
    const y = event.clientY - rect.top;
    this.launch(x, this.height, x, y, this.random(0, 360), this.random(0.8, 1.6), 1.15);
  }

  /** Rockets and particles keep their CSS positions; an empty box pauses the loop. */
  onResize(): void {
    this.setParameters();
    if (this.width < 1 || this.height < 1) {
      if (this.rafRef !== null) this.waitingForSize = true;
      this.stop();
    } else if (this.waitingForSize) {
      this.waitingForSize = false;
      this.start();
    }
  }

  random(min: number, max: number): number {
    return randomRange(min, max, this.env.random);
  }

  private launch(x: number, y: number, tx: number, ty: number, hue: number, size: number, acceleration?: number): void {
    this.fireworks.push(new Rocket(x, y, tx, ty, hue, size, acceleration, this.env.random));
  }

  private particle(x: number, y: number, hue: number, size: number, angle: number, speed: number, shape: FireworkShape) {
    this.particles.push(new FireworkParticle(x, y, hue, size, angle, speed, shape, this.env.random));
  }

  /** Ten stages of sparks, each 50 px higher, zig-zagging 30 px right and left, 100 ms apart. */
  createLadderFirework(x: number, y: number): void {
    const base = this.random(0, 360);
    const point = (k: number) => ({ x: k % 2 === 0 ? x + 30 : x - 30, y: y - 50 * k });
    const stage = (k: number) => {
      const at = point(k);
      const hue = (base + 15 * k) % 360;
      const size = 1 - 0.05 * k;
      for (let i = 0; i < 30; i++) this.particle(at.x, at.y, hue, size, (2 * Math.PI * i) / 30, this.random(2, 4), 'ladder');
      if (k > 0) {
        const from = point(k - 1);
        for (let i = 0; i < 15; i++) {
          const f = i / 15;
          this.particle(from.x + (at.x - from.x) * f, from.y + (at.y - from.y) * f, hue, 0.8 * size, Math.PI / 2, 2, 'ladder');
        }
      }
      if (k + 1 < LADDER_STAGES) {
        const id = this.setTimer(() => {
          this.stageTimers.delete(id);
          stage(k + 1);
        }, LADDER_STAGE_MS);
        this.stageTimers.add(id);
      }
    };
    stage(0);
  }

  /** A burst of one random pattern, cut to the room left under MAX_PARTICLES. */
  createParticles(x: number, y: number, hue: number, size: number): void {
    const shape = BURST_SHAPES[Math.floor(this.random(0, 4))];
    const room = this.MAX_PARTICLES - this.particles.length;
    if (room <= 0) return;
    const n = Math.min(Math.floor(this.random(30, 60) * size), room);
    for (let i = 0; i < n; i++) this.particle(x, y, hue, size, (2 * Math.PI * i) / n, this.random(5, 10) * size, shape);
  }

  /** A ladder (15%) or a rocket to the upper middle of the sky, unless the sky is already busy. */
  autoLaunchFirework(): void {
    if (this.particles.length > 0.8 * this.MAX_PARTICLES || this.fireworks.length > this.MAX_FIREWORKS) return;
    const { width: w, height: h } = this;
    if (this.random(0, 1) > 0.85) {
      this.createLadderFirework(this.random(0.2 * w, 0.8 * w), h - 100);
    } else {
      const x = this.random(0.2 * w, 0.8 * w);
      const tx = this.random(0.1 * w, 0.9 * w);
      const ty = this.random(0.2 * h, 0.5 * h);
      this.launch(x, h, tx, ty, this.random(0, 360), this.random(0.5, 1.8));
    }
  }

  render(): void {
    this.rafRef = this.env.frames.request(this.frame);
    const ctx = this.context;
    ctx.fillStyle = 'rgba(0, 0, 0, 0.25)';
    ctx.fillRect(0, 0, this.width, this.height);
    if (this.random(0, 1) > 0.98) this.autoLaunchFirework();
    for (let i = this.fireworks.length - 1; i >= 0; i--) {
      const rocket = this.fireworks[i];
      if (rocket.update()) {
        const at = rocket.getTargetPosition();
        this.createParticles(at.x, at.y, rocket.getColor(), rocket.getSize());
        this.fireworks.splice(i, 1);
      } else {
        rocket.draw(ctx);
      }
    }
    // From the last to the first; the living are packed towards the end of the list as they are
    // met and the dead dropped in one cut. Particles fallen out of the view move but are not drawn.
    const list = this.particles;
    let kept = list.length;
    for (let i = list.length - 1; i >= 0; i--) {
      const particle = list[i];
      if (particle.update()) continue;
      if (particle.inView(this.width, this.height)) particle.draw(ctx);
      list[--kept] = particle;
    }
    if (kept > 0) list.splice(0, kept);
    ctx.globalAlpha = 1;
  }

  /** Runs the first frame unless one is pending; a box without size waits for a resize. */
  start(): void {
    if (this.rafRef !== null) return;
    if (this.width < 1 || this.height < 1) {
      this.waitingForSize = true;
      return;
    }
    this.render();
  }

  stop(): void {
    if (this.rafRef !== null) this.env.frames.cancel(this.rafRef);
    this.rafRef = null;
  }

  destroy(): void {
    this.stop();
    this.waitingForSize = false;
    for (const id of this.stageTimers) this.clearTimer(id);
    this.stageTimers.clear();
    this.container.removeEventListener('click', this.onClickHandler);
    window.removeEventListener('resize', this.onResizeHandler);
    detachCanvas(this.container, this.canvas);
  }
}
