// A snowflake of the snow scene: a soft white disc that falls straight down and comes back at the
// top once it has fallen wholly below the bottom edge.
import { randomInt, type RandomSource } from './frame';

/** What the snow scene's objects know of their scene: its size and its random source. */
export interface SnowView {
  width: number;
  height: number;
  random: RandomSource;
}

export class Snowflake {
  /** The colour components of the flake. */
  readonly c = '255, 255, 255';
  /** Velocity: no sideways part, the fall speed downwards in px per frame. */
  v = { x: 0, y: 0 };

  constructor(
    private readonly view: SnowView,
    readonly ctx: CanvasRenderingContext2D,
    public x: number,
    public y: number,
    readonly r: number,
    fallSpeed: number,
  ) {
    this.init(fallSpeed);
  }

  /** Sets the flake falling straight down. */
  init(fallSpeed: number): void {
    this.v = { x: 0, y: fallSpeed };
  }

  updatePosition(): void {
    this.y += this.v.y;
  }

  /** Wraps a flake that has left the view wholly on one side to the opposite edge. */
  wrapPosition(): void {
    const { width: W, height: H } = this.view;
    if (this.x - this.r > W) this.x = 0;
    if (this.x + this.r < 0) this.x = W;
    if (this.y - this.r > H) this.y = 0;
    if (this.y + this.r < 0) this.y = H;
  }

  gradient(): CanvasGradient {
    const g = this.ctx.createRadialGradient(this.x, this.y, 0, this.x, this.y, this.r);
    g.addColorStop(0, `rgba(${this.c}, 1)`);
    g.addColorStop(0.5, `rgba(${this.c}, 0.2)`);
    g.addColorStop(1, `rgba(${this.c}, 0)`);
    return g;
  }

  draw(): void {
    const ctx = this.ctx;
    ctx.save();
    ctx.fillStyle = this.gradient();
    ctx.beginPath();
    ctx.arc(this.x, this.y, this.r, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();
  }

  /** Places the flake anew at a random point of the current view; size and speed stay. */
  resize(): void {
    this.x = randomInt(0, this.view.width, this.view.random);
    this.y = randomInt(0, this.view.height, this.view.random);
  }

  render(): void {
    this.updatePosition();
    this.wrapPosition();
    this.draw();
  }
}
