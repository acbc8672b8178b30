// One jellyfish of the jellyfish scene: it swims by pulsing its bell, drifts to a halt between
// pulses, and comes back from a random edge once it has swum out of the view.
// Its brightness is drawn as globalAlpha over colours of fixed alpha, so that its bell gradient is
// made once per placement and its strokes use the same colour texts every frame.
import { randomRange, type RandomSource } from './frame';
import type { Sprite } from './sprites';

/** What the creatures of the jellyfish scene know of their scene. */
export interface JellyfishView {
  /** Canvas size in pixels. */
  width: number;
  height: number;
  /** The view's diagonal: the distance at which the light no longer brightens a creature. */
  diagonal: number;
  random: RandomSource;
  /** The painted glow of the glow points, shared by all of them; null where none could be painted. */
  glow?: Sprite | null;
}

interface Range {
  min: number;
  max: number;
}

const PI = Math.PI;
/** Stroke colours at full brightness; the brightness multiplies them as globalAlpha. */
const RIM = 'hsla(240, 80%, 80%, 0.8)';
const FEELER = 'hsla(240, 80%, 80%, 0.5)';
/** Bell fill stops at full brightness. */
const BELL_STOPS: [number, string][] = [
  [0, 'hsla(245, 100%, 100%, 1)'],
  [0.5, 'hsla(245, 100%, 80%, 0.6)'],
  [1, 'hsla(245, 100%, 60%, 0.4)'],
];

/** Brightness of a creature at distance d from the light: 1 at the light, 0 from the diagonal on. */
export function lightFalloff(d: number, diagonal: number): number {
  const near = 1 - Math.min(1, d / diagonal);
  return near * near;
}

export class Jellyfish {
  static readonly EXPANSION_RANGE: Range = { min: PI / 120, max: PI / 30 };
  static readonly DIRECTION_RANGE: Range = { min: 0, max: 2 * PI };
  static readonly BASE_RANGE_X: Range = { min: 20, max: 30 };
  static readonly BASE_RANGE_Y: Range = { min: 0, max: 10 };
  static readonly BASE_RANGE_CP_X: Range = { min: 40, max: 100 };
  static readonly BASE_RANGE_CP_Y: Range = { min: -80, max: -40 };
  static readonly EXPANTION_OFFSET_RANGE: Range = { min: 0.2, max: 0.5 };
  static readonly EXTENSION_RATE_RANGE: Range = { min: 0.5, max: 1.5 };
  static readonly FEELER_LENGTH_RANGE: Range = { min: 30, max: 60 };
  static readonly FEELER_WIDTH_RANGE: Range = { min: 4, max: 8 };
  static readonly ACCELERATION_RATE = 0.2;
  static readonly OFFSET_TO_JUDGE = 100;
  static readonly FRICTION = 0.96;
  static readonly EXTENSION_COUNT = 100;

  x = 0;
  y = 0;
  /** Heading: the bell points along (sin, −cos), so 0 is up the screen. */
  direction = 0;
  /** Pulse phase in [0, 2π). */
  expansion = 0;
  expansionDelta = 0;
  vx = 0;
  vy = 0;
  ax = 0;
  ay = 0;
  baseX = 0;
  baseY = 0;
  baseCPX = 0;
  baseCPY = 0;
  expansionOffset = 0;
  feelerLength = 0;
  feelerWidth = 0;
  extensionRate = 0;
  /** The bell's fill in the jellyfish's own frame, made at the first drawing after a placement. */
  private bellFill: CanvasGradient | null = null;
  /** Radius around the centre within which everything the jellyfish draws lies. */
  private reach = 0;

  constructor(private readonly view: JellyfishView, anywhere: boolean) {
    this.init(anywhere);
  }

  private pick(range: Range): number {
    return randomRange(range.min, range.max, this.view.random);
  }

  /** Places and shapes the jellyfish: anywhere around the view, or just outside a random edge. */
  init(anywhere: boolean): void {
    const { width: W, height: H, random } = this.view;
    const off = Jellyfish.OFFSET_TO_JUDGE;
    if (anywhere) {
      this.x = randomRange(-off, W + off, random);
      this.y = randomRange(-off, H + off, random);
      this.direction = this.pick(Jellyfish.DIRECTION_RANGE);
    } else {
      const edge = Math.floor(4 * random());
      if (edge === 0) {
        [this.x, this.y, this.direction] = [-off, randomRange(0, H, random), randomRange(PI / 4, (3 * PI) / 4, random)];
      } else if (edge === 1) {
        [this.x, this.y, this.direction] = [randomRange(0, W, random), -off, randomRange((3 * PI) / 4, (5 * PI) / 4, random)];
      } else if (edge === 2) {
        [this.x, this.y, this.direction] = [W + off, randomRange(0, H, random), randomRange((5 * PI) / 4, (7 * PI) / 4, random)];
      } else {
        [this.x, this.y, this.direction] = [randomRange(0, W, random), H + off, randomRange((7 * PI) / 4, (9 * PI) / 4, random)];
      }
    }
    this.expansion = 0;
    this.expansionDelta = this.pick(Jellyfish.EXPANSION_RANGE);
    this.vx = 0;
    this.vy = 0;
    this.ax = Math.sin(this.direction) * this.expansionDelta * Jellyfish.ACCELERATION_RATE;
    this.ay = -Math.cos(this.direction) * this.expansionDelta * Jellyfish.ACCELERATION_RATE;
    this.baseX = this.pick(Jellyfish.BASE_RANGE_X);
    this.baseY = this.pick(Jellyfish.BASE_RANGE_Y);
    this.baseCPX = this.pick(Jellyfish.BASE_RANGE_CP_X);
    this.baseCPY = this.pick(Jellyfish.BASE_RANGE_CP_Y);
    this.expansionOffset = this.pick(Jellyfish.EXPANTION_OFFSET_RANGE);
    this.feelerLength = this.pick(Jellyfish.FEELER_LENGTH_RANGE);
    this.feelerWidth = this.pick(Jellyfish.FEELER_WIDTH_RANGE);
    this.extensionRate = this.pick(Jellyfish.EXTENSION_RATE_RANGE);
    this.bellFill = null;
    // The bell's curve lies within its control points, the feelers within their spread and length.
    const across = Math.max(this.baseCPX, this.baseX * (1 + this.expansionOffset), 6 + 3 * this.feelerWidth * Math.max(1, this.extensionRate));
    const along = Math.max(-this.baseCPY, this.baseY + this.feelerLength);
    this.reach = Math.hypot(across, along) + 2;
  }

  /** True while some of the jellyfish lies inside the view. */
  inView(): boolean {
    const { width: W, height: H } = this.view;
    const r = this.reach;
    return this.x + r >= 0 && this.x - r <= W && this.y + r >= 0 && this.y - r <= H;
  }

  /** Brightness by the distance to the light: 1 at the light, 0.1 from the view's diagonal on. */
  brightness(lightX: number, lightY: number): number {
    return 0.1 + 0.9 * lightFalloff(Math.hypot(this.x - lightX, this.y - lightY), this.view.diagonal);
  }

  /**
   * Draws the jellyfish lit from the light position, then advances it one frame. One wholly
   * outside the view is not drawn.
   */
  render(ctx: CanvasRenderingContext2D, lightX: number, lightY: number): void {
    if (this.inView()) {
      ctx.save();
      ctx.translate(this.x, this.y);
      ctx.rotate(this.direction);
      ctx.globalAlpha = this.brightness(lightX, lightY);
      this.drawBell(ctx);
      this.drawFeelers(ctx);
      ctx.restore();
    }
    this.advance();
  }

  private drawBell(ctx: CanvasRenderingContext2D): void {
    const { baseY, baseCPX, baseCPY, expansion } = this;
    const n = this.baseX * (1 + this.expansionOffset * Math.cos(expansion));
    ctx.beginPath();
    ctx.moveTo(-n, baseY);
    ctx.bezierCurveTo(-baseCPX, baseCPY, baseCPX, baseCPY, n, baseY);
    ctx.closePath();
    if (!this.bellFill) {
      this.bellFill = ctx.createRadialGradient(0, baseCPY, 0, 0, baseCPY, baseY - baseCPY);
      for (const [offset, colour] of BELL_STOPS) this.bellFill.addColorStop(offset, colour);
    }
    ctx.fillStyle = this.bellFill;
    ctx.fill();

    // The inner line of the bell and its three small ellipses: one path, one stroke.
    ctx.strokeStyle = RIM;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(-0.6 * n, baseY);
    ctx.bezierCurveTo(-0.8 * baseCPX, 0.5 * baseCPY, 0.8 * baseCPX, 0.5 * baseCPY, 0.6 * n, baseY);
    const q = PI / 2 - Math.abs(PI - expansion) / 2;
    for (const [ex, ey, turn] of [[0, 0.45, 0], [-7, 0.4, -q], [7, 0.4, q]] as const) {
      // An ellipse starts at angle 0 of its turned major axis; move there so that no line joins it.
      ctx.moveTo(ex + 4 * Math.cos(turn), ey * baseCPY + 4 * Math.sin(turn));
      ctx.ellipse(ex, ey * baseCPY, 4, 2, turn, 0, 2 * PI);
    }
    ctx.stroke();
  }

  /** The seven feelers: one path, one stroke. */
  private drawFeelers(ctx: CanvasRenderingContext2D): void {
    const { expansion, feelerWidth, feelerLength, extensionRate, baseY } = this;
    const spread = expansion <= PI ? (PI - expansion) / PI : (expansion - PI) / PI;
    const bend = spread > 0.5 ? 1 - spread : spread;
    ctx.strokeStyle = FEELER;
    ctx.lineWidth = 2;
    ctx.beginPath();
    for (let k = -3; k <= 3; k++) {
      const tip = k * feelerWidth * spread;
      const x0 = 2 * k;
      ctx.moveTo(x0, baseY);
      ctx.bezierCurveTo(
        x0 + tip * extensionRate, baseY + feelerLength * bend,
        x0 + tip * extensionRate, baseY + feelerLength * (1 - bend),
        x0 + tip, baseY + feelerLength,
      );
    }
    ctx.stroke();
  }

  /** One frame of swimming: pulse (lingering before full contraction), move, thrust, friction. */
  advance(): void {
    const d = this.expansionDelta;
    const lingering = this.expansion >= PI - d && this.expansion <= PI;
    this.expansion = (this.expansion + (lingering ? d / Jellyfish.EXTENSION_COUNT : d)) % (2 * PI);
    this.x += this.vx;
    this.y += this.vy;
    if (this.expansion >= 0 && this.expansion <= PI) {
      this.vx += this.ax;
      this.vy += this.ay;
    }
    this.vx *= Jellyfish.FRICTION;
    this.vy *= Jellyfish.FRICTION;
    this.judgeToReset();
  }

  /** Places the jellyfish anew at an edge once it is over 100 px outside and still moving away. */
  judgeToReset(): void {
    const { width: W, height: H } = this.view;
    const off = Jellyfish.OFFSET_TO_JUDGE;
    if (
      (this.x < -off && this.vx < 0) ||
      (this.x > W + off && this.vx > 0) ||
      (this.y < -off && this.vy < 0) ||
      (this.y > H + off && this.vy > 0)
    ) {
      this.init(false);
    }
  }
}
