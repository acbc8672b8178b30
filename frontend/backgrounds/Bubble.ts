// The bubbles that pointer movement releases in the sea scene: each rises, swells, sways and
// fades, and is dropped once it is gone, out of the view or old.
// A bubble's shading is the same picture at every radius and opacity (its gradient's alphas all
// scale with the opacity), so it is painted once per scene and stamped at the bubble's radius.
import { randomRange, type RandomSource } from './frame';
import { radialDiscSprite, stamp, type CanvasFactory, type Sprite } from './sprites';

/** The highlight's colour at full opacity; the opacity comes in as globalAlpha. */
const HIGHLIGHT = 'rgba(255, 255, 255, 0.8)';

export class Bubble {
  static readonly MAX_RADIUS = 35;
  static readonly MIN_RADIUS = 8;
  static readonly MAX_SPEED = 1.8;
  static readonly MIN_SPEED = 0.2;
  static readonly MAX_LIFE = 180;

  radius = Bubble.MIN_RADIUS;
  readonly maxRadius: number;
  /** Rise in px per frame. */
  readonly speed: number;
  opacity = 0.9;
  life = 0;
  readonly maxLife = Bubble.MAX_LIFE;

  constructor(
    readonly width: number,
    readonly height: number,
    public x: number,
    public y: number,
    random: RandomSource = Math.random,
  ) {
    this.maxRadius = randomRange(Bubble.MIN_RADIUS, Bubble.MAX_RADIUS, random);
    this.speed = randomRange(Bubble.MIN_SPEED, Bubble.MAX_SPEED, random);
  }

  /** Advances one frame; false once the bubble has risen out, grown old or faded away. */
  update(): boolean {
    const large = this.maxRadius > 15;
    this.life += 1;
    this.y -= this.speed;
    const e = this.life / this.maxLife;
    this.radius = Bubble.MIN_RADIUS + (this.maxRadius - Bubble.MIN_RADIUS) * Math.min(e * (large ? 1.5 : 2), 1);
    this.opacity = (large ? 0.9 : 0.8) * (1 - e);
    this.x += Math.sin(0.05 * this.life) * (large ? 0.5 : 0.3);
    return this.y > -this.radius && this.life < this.maxLife && this.opacity > 0.1;
  }

  /**
   * Paints the bubble's shading once, at the largest radius and full opacity: a radial gradient
   * from a point a fifth of the radius up and left of the centre out to the rim.
   */
  static paintSprite(factory?: CanvasFactory): Sprite | null {
    const stops = [
      [0, 'rgba(255, 255, 255, 0.9)'],
      [0.6, 'rgba(200, 230, 255, 0.6)'],
      [1, 'rgba(100, 150, 255, 0.2)'],
    ] as const;
    return radialDiscSprite(Bubble.MAX_RADIUS, stops, factory, 0.8);
  }

  /**
   * Draws the bubble: its shading stamped at its radius, then the highlight. Both take the
   * opacity twice over (as globalAlpha and in their colours' alphas), as opacity squared.
   */
  render(ctx: CanvasRenderingContext2D, sprite: Sprite | null): void {
    const { x, y, radius: r, opacity: o } = this;
    ctx.save();
    ctx.globalAlpha = o * o;
    if (sprite) stamp(ctx, sprite, x, y, r);
    ctx.fillStyle = HIGHLIGHT;
    ctx.beginPath();
    ctx.arc(x - 0.25 * r, y - 0.25 * r, 0.25 * r, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();
  }
}

export class BubbleManager {
  bubbles: Bubble[] = [];
  /** The painted shading, made when the first bubble is drawn. */
  private sprite: Sprite | null | undefined;

  constructor(
    readonly width: number,
    readonly height: number,
    private readonly random: RandomSource = Math.random,
  ) {}

  addBubble(x: number, y: number): void {
    this.bubbles.push(new Bubble(this.width, this.height, x, y, this.random));
  }

  /** Advances every bubble, walking backwards so that spent ones are removed in place. */
  update(): void {
    for (let i = this.bubbles.length - 1; i >= 0; i--) {
      if (!this.bubbles[i].update()) this.bubbles.splice(i, 1);
    }
  }

  render(ctx: CanvasRenderingContext2D): void {
    if (this.bubbles.length === 0) return;
    if (this.sprite === undefined) this.sprite = Bubble.paintSprite();
    for (const bubble of this.bubbles) bubble.render(ctx, this.sprite);
  }
}
