// A glow point of the jellyfish scene: a small blue light that drifts slowly and blinks, brighter
// near the scene's light, and is placed anew once it has drifted out of the view. Every point
// shows the same glow, so the scene paints it once (`paintGlow`) and the points stamp it.
import { randomRange } from './frame';
import { lightFalloff, type JellyfishView } from './Jellyfish';
import { radialDiscSprite, stamp, type CanvasFactory, type Sprite } from './sprites';

export class JellyfishGlowParticle {
  static readonly RADIUS = 5;
  static readonly VELOCITY = 0.1;

  /** Paints the glow once: a radial gradient around the point from white-blue to transparent blue. */
  static paintGlow(factory?: CanvasFactory): Sprite | null {
    const stops = [
      [0, 'hsla(220, 80%, 100%, 1)'],
      [0.1, 'hsla(220, 80%, 80%, 1)'],
      [0.25, 'hsla(220, 80%, 50%, 1)'],
      [1, 'hsla(220, 80%, 30%, 0)'],
    ] as const;
    return radialDiscSprite(JellyfishGlowParticle.RADIUS, stops, factory);
  }

  x = 0;
  y = 0;
  vx = 0;
  vy = 0;
  /** Blink phase; the point's alpha follows |sin theta|. */
  theta = 0;
  deltaTheta = 0;

  constructor(private readonly view: JellyfishView) {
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
  }

  /** The point's alpha for a light at (lightX, lightY). */
  alpha(lightX: number, lightY: number): number {
    const d = Math.hypot(this.x - lightX, this.y - lightY);
    return Math.abs(Math.sin(this.theta)) * (0.2 + 0.8 * lightFalloff(d, this.view.diagonal));
  }

  /**
   * Stamps the glow at the point with its alpha as globalAlpha (which it leaves so: the scene
   * resets it after the last point), then drifts and blinks it one frame.
   */
  render(ctx: CanvasRenderingContext2D, lightX: number, lightY: number): void {
    const glow = this.view.glow;
    const alpha = this.alpha(lightX, lightY);
    // A point at the dark end of its blink shows nothing.
    if (glow && alpha > 0) {
      ctx.globalAlpha = alpha;
      stamp(ctx, glow, this.x, this.y, JellyfishGlowParticle.RADIUS);
    }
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
