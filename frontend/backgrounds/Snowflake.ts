// A snowflake of the snow scene: a soft white disc that falls straight down and comes back at the
// top once it has fallen wholly below the bottom edge. Radii are whole pixels, so the disc of
// each radius is painted once per scene and stamped at the flake's place.
import { randomInt, type RandomSource } from './frame';
import { makeSprite, SpriteCache, stamp, type Sprite } from './sprites';

/** What the snow scene's objects know of their scene: its size and its random source. */
export interface SnowView {
  width: number;
  height: number;
  random: RandomSource;
  /** The painted discs by radius, made as they are first drawn. */
  flakes?: SpriteCache<number>;
}

/** The painted discs of one scene: each radius's gradient painted once. */
export function snowflakeSprites(): SpriteCache<number> {
  return new SpriteCache<number>((r) =>
    r > 0
      ? makeSprite(2 * r, 1, (ctx) => {
          ctx.fillStyle = Snowflake.gradient(ctx, r, r, r);
          ctx.beginPath();
          ctx.arc(r, r, r, 0, 2 * Math.PI);
          ctx.fill();
        })
      : null,
  );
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

  /** The flake's shading: a radial gradient centred on (x, y) from white to transparent at radius r. */
  static gradient(ctx: CanvasRenderingContext2D, x: number, y: number, r: number, c = '255, 255, 255'): CanvasGradient {
    const g = ctx.createRadialGradient(x, y, 0, x, y, r);
    g.addColorStop(0, `rgba(${c}, 1)`);
    g.addColorStop(0.5, `rgba(${c}, 0.2)`);
    g.addColorStop(1, `rgba(${c}, 0)`);
    return g;
  }

  /** This flake's shading where it is now. */
  gradient(): CanvasGradient {
    return Snowflake.gradient(this.ctx, this.x, this.y, this.r, this.c);
  }

  /** Stamps the painted disc of the flake's radius centred on the flake. */
  draw(): void {
    this.view.flakes ??= snowflakeSprites();
    const sprite: Sprite | null = this.view.flakes.get(this.r);
    if (sprite) stamp(this.ctx, sprite, this.x, this.y, this.r);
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
