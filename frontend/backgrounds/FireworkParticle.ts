// A spark of a firework burst: it flies out by its burst's pattern, slows, falls (spirals curl
// instead), may twinkle, and fades out after 34 to 67 frames.
// Its fading alpha is drawn as globalAlpha over a colour of full alpha, so that the colour text is
// made again only when the brightness changes (while it twinkles).
import { randomRange, type RandomSource } from './frame';

export type FireworkShape = 'circle' | 'heart' | 'spiral' | 'ladder' | 'random';

type Point = { x: number; y: number };

/** The heart curve scaled by 1/16, upright on the screen with its tip downwards. */
export function heartShape(t: number): Point {
  return {
    x: Math.sin(t) ** 3,
    y: -(13 * Math.cos(t) - 5 * Math.cos(2 * t) - 2 * Math.cos(3 * t) - Math.cos(4 * t)) / 16,
  };
}

export class FireworkParticle {
  brightness: number;
  alpha = 1;
  readonly decay: number;
  readonly gravity = 0.7;
  readonly trail: Point[] = [];
  readonly trailLength = 5;
  readonly twinkle: boolean;
  readonly twinkleSpeed: number;
  twinkleTime = 0;
  velocity: Point;
  spiralAngle = 0;
  radius = 0;
  /** The stroke colour at full alpha and the brightness it was made for. */
  private colour = '';
  private colourBrightness = NaN;

  constructor(
    public x: number,
    public y: number,
    readonly hue: number,
    readonly size: number,
    readonly angle: number,
    readonly speed: number,
    readonly shape: FireworkShape | string,
    private readonly rng: RandomSource = Math.random,
  ) {
    this.brightness = this.random(50, 80);
    this.decay = this.random(0.015, 0.03);
    this.twinkle = rng() > 0.7;
    this.twinkleSpeed = this.random(0.03, 0.07);
    this.velocity = this.initialVelocity();
    if (shape === 'spiral') {
      this.spiralAngle = angle;
      this.radius = 2 * speed;
    }
  }

  random(min: number, max: number): number {
    return randomRange(min, max, this.rng);
  }

  heartShape(t: number): Point {
    return heartShape(t);
  }

  private initialVelocity(): Point {
    const { angle, speed, shape } = this;
    switch (shape) {
      case 'circle':
        return { x: Math.cos(angle) * speed, y: Math.sin(angle) * speed };
      case 'heart': {
        const h = this.heartShape(angle);
        return { x: h.x * speed, y: h.y * speed };
      }
      case 'spiral':
        return { x: 0, y: 0 };
      case 'ladder':
        return { x: Math.cos(angle) * speed * 0.5, y: Math.sin(angle) * speed * 0.5 };
      default:
        return { x: this.random(-15, 15) * this.size, y: this.random(-15, 15) * this.size };
    }
  }

  /** One frame; true once the particle has faded out. */
  update(): boolean {
    this.trail.push({ x: this.x, y: this.y });
    if (this.trail.length > this.trailLength) this.trail.shift();
    if (this.shape === 'spiral') {
      this.spiralAngle += 0.1;
      this.radius *= 0.99;
      this.x += Math.cos(this.spiralAngle) * this.radius;
      this.y += Math.sin(this.spiralAngle) * this.radius;
    } else {
      this.velocity.x *= 0.99;
      this.velocity.y = this.velocity.y * 0.99 + this.gravity;
      this.x += this.velocity.x;
      this.y += this.velocity.y;
    }
    if (this.twinkle) {
      this.twinkleTime += this.twinkleSpeed;
      this.brightness = 50 + 30 * Math.sin(this.twinkleTime);
    }
    this.alpha -= this.decay;
    return this.alpha <= 0;
  }

  /** True while some of the trail, with its line width and glow, may lie inside a view of w × h. */
  inView(width: number, height: number): boolean {
    const margin = this.size + 8;
    let minX = Infinity;
    let maxX = -Infinity;
    let minY = Infinity;
    let maxY = -Infinity;
    for (const p of this.trail) {
      if (p.x < minX) minX = p.x;
      if (p.x > maxX) maxX = p.x;
      if (p.y < minY) minY = p.y;
      if (p.y > maxY) maxY = p.y;
    }
    return maxX + margin >= 0 && minX - margin <= width && maxY + margin >= 0 && minY - margin <= height;
  }

  /**
   * Strokes the trail with its alpha as globalAlpha (which it leaves so: the scene resets it after
   * the last particle). A large spark in the first half of its life glows: its shadow is set and
   * taken back within a save and restore, so that nothing drawn after it has a shadow.
   */
  draw(ctx: CanvasRenderingContext2D): void {
    if (this.trail.length < 2) return;
    if (this.colourBrightness !== this.brightness) {
      this.colour = `hsla(${this.hue}, 100%, ${this.brightness}%, 1)`;
      this.colourBrightness = this.brightness;
    }
    ctx.beginPath();
    ctx.moveTo(this.trail[0].x, this.trail[0].y);
    for (let i = 1; i < this.trail.length; i++) ctx.lineTo(this.trail[i].x, this.trail[i].y);
    ctx.globalAlpha = this.alpha;
    ctx.strokeStyle = this.colour;
    ctx.lineWidth = 2 * this.size;
    if (this.size > 1.5 && this.alpha > 0.5) {
      ctx.save();
      ctx.shadowBlur = 8;
      // The shadow takes the stroke's alpha through globalAlpha and its own here: alpha squared,
      // as for a stroke colour of that alpha.
      ctx.shadowColor = `hsla(${this.hue}, 100%, 50%, ${this.alpha})`;
      ctx.stroke();
      ctx.restore();
    } else {
      ctx.stroke();
    }
  }
}
