// A glow point of the jellyfish scene: a small blue light that drifts slowly and blinks, brighter
// near the scene's light, and is placed anew once it has drifted out of the view.
import { randomRange } from './frame';
import { lightFalloff, type JellyfishView } from './Jellyfish';

export class JellyfishGlowParticle {
  static readonly RADIUS = 5;
  static readonly VELOCITY = 0.1;

  x = 0;
  y = 0;
  vx = 0;
  vy = 0;
  /** Blink phase; the point's alpha follows |sin theta|. */
  theta = 0;
  deltaTheta = 0;
  gradient: CanvasGradient | null = null;

  constructor(
    private readonly view: JellyfishView,
    private readonly ctx: CanvasRenderingContext2D,
  ) {
    this.init();
  }

  /** Places the point at random in the view with a random heading and blink rate. */
  init(): void {
    const { width, height, random } = this.view;
    const phi = randomRange(0, 2 * Math.PI, random);
    this.x = randomRange(0, width, random);
    this.y = randomRange(0, height, random);
    this.vx = JellyfishGlowParticle.VELOCITY * Math.sin(phi);
    this.vy = JellyfishGlowParticle.VELOCITY * Math.cos(phi);
    this.theta = 0;
    this.deltaTheta = randomRange(Math.PI / 500, Math.PI / 100, random);
    // Made once per placement around the origin; drawing moves the origin to the point.
    const g = this.ctx.createRadialGradient(0, 0, 0, 0, 0, JellyfishGlowParticle.RADIUS);
    g.addColorStop(0, 'hsla(220, 80%, 100%, 1)');
    g.addColorStop(0.1, 'hsla(220, 80%, 80%, 1)');
    g.addColorStop(0.25, 'hsla(220, 80%, 50%, 1)');
    g.addColorStop(1, 'hsla(220, 80%, 30%, 0)');
    this.gradient = g;
  }

  /** The point's alpha for a light at (lightX, lightY). */
  alpha(lightX: number, lightY: number): number {
    const d = Math.hypot(this.x - lightX, this.y - lightY);
    return Math.abs(Math.sin(this.theta)) * (0.2 + 0.8 * lightFalloff(d, this.view.diagonal));
  }

  /** Draws the point, then drifts and blinks it one frame. */
  render(ctx: CanvasRenderingContext2D, lightX: number, lightY: number): void {
    ctx.save();
    ctx.translate(this.x, this.y);
    ctx.globalAlpha = this.alpha(lightX, lightY);
    if (this.gradient) ctx.fillStyle = this.gradient;
    ctx.beginPath();
    ctx.arc(0, 0, JellyfishGlowParticle.RADIUS, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();
    this.advance();
  }

  advance(): void {
    this.x += this.vx;
    this.y += this.vy;
    this.theta = (this.theta + this.deltaTheta) % (2 * Math.PI);
    const r = JellyfishGlowParticle.RADIUS;
    const { width, height } = this.view;
    if (this.x < -r || this.x > width + r || this.y < -r || this.y > height + r) this.init();
  }
}
