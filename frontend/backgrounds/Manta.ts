// A manta ray of the sea scene: it rises along its heading, beating its wings, growing as it
// nears the top and when it swims nearer; farther mantas are lighter, as if seen through water.
import { randomRange, type RandomSource } from './frame';

interface Range {
  min: number;
  max: number;
}

export class Manta {
  static readonly COLOR = 'hsl(200, %s%, %l%)';
  static readonly ANGLE_RANGE: Range = { min: -Math.PI / 8, max: Math.PI / 8 };
  static readonly INIT_SCALE = 0.3;
  static readonly RANGE_Z: Range = { min: 0, max: 30 };
  static readonly DELTA_ANGLE = Math.PI / 160;
  static readonly VELOCITY = 0.7;
  static readonly VERTICAL_THRESHOLD = 400;
  /**
   * Radius around the centre, in the manta's own units, within which it draws: the wing tips
   * reach 140 to the sides, the tail 190 down, the head fins 70 up, plus half the widest line.
   */
  static readonly REACH = 250;

  /** Heading: the head points along (sin, −cos), so 0 is straight up. */
  angle = 0;
  x = 0;
  y = 0;
  /** Depth: 0 near, 30 far. */
  z = 0;
  vx = 0;
  vy = 0;
  /** Wing beat phase. */
  phi = 0;
  /** Tail phase. */
  theta = 0;
  /** Head fin phase. */
  psi = 0;
  gradient!: CanvasGradient;
  color = '';

  constructor(
    readonly width: number,
    readonly height: number,
    private readonly ctx: CanvasRenderingContext2D,
    inView = false,
    private readonly random: RandomSource = Math.random,
  ) {
    this.init(inView);
  }

  getRandomValue(range: Range): number {
    return randomRange(range.min, range.max, this.random);
  }

  /** Places the manta in the middle of the view, or below the bottom edge to rise into it. */
  init(inView: boolean): void {
    const { width, height, random } = this;
    this.angle = this.getRandomValue(Manta.ANGLE_RANGE);
    if (inView) {
      this.x = width * (0.15 + 0.7 * random());
      this.y = height * (0.25 + 0.5 * random());
    } else {
      // A manta heading right starts right of centre, so that it crosses the view.
      this.x = width / 2 + (width / 3) * 8 * (this.angle / Math.PI);
      this.y = height + Manta.VERTICAL_THRESHOLD * Manta.INIT_SCALE;
    }
    this.z = this.getRandomValue(Manta.RANGE_Z);
    this.vx = -Manta.VELOCITY * Math.cos(this.angle + Math.PI / 2);
    this.vy = -Manta.VELOCITY * Math.sin(this.angle + Math.PI / 2);
    this.phi = 2 * Math.PI * random();
    this.theta = 2 * Math.PI * random();
    this.psi = 2 * Math.PI * random();

    const shade = Math.floor((20 * this.z) / 30);
    const tone = (s: number, l: number) => Manta.COLOR.replace('%s', String(s)).replace('%l', String(l));
    const g = this.ctx.createLinearGradient(-140, 0, 140, 0);
    g.addColorStop(0, tone(60, 10 + shade));
    g.addColorStop(0.1, tone(60, 10 + shade));
    g.addColorStop(0.5, tone(60, 20 + shade));
    g.addColorStop(0.9, tone(60, 10 + shade));
    g.addColorStop(1, tone(60, 10 + shade));
    this.gradient = g;
    this.color = tone(100, 5 + shade);
  }

  /** Drawing scale: grows as the manta rises and is larger when nearer. */
  scale(): number {
    const T = this.height + Manta.VERTICAL_THRESHOLD;
    const S = Manta.INIT_SCALE;
    return S + (1 - S) * ((T - this.y) / T) * ((30 - this.z) / 30) * 2;
  }

  /** True while some of the manta, drawn at scale c, lies inside the view. */
  inView(c: number): boolean {
    const r = Manta.REACH * c;
    return this.x + r >= 0 && this.x - r <= this.width && this.y + r >= 0 && this.y - r <= this.height;
  }

  /**
   * Draws the manta and moves it one frame; false once it is over 400 px above the top. One
   * wholly outside the view (rising below the bottom or gone above the top) is not drawn.
   */
  render(ctx: CanvasRenderingContext2D): boolean {
    const c = this.scale();
    const sinPhi = Math.sin(this.phi);
    const w = sinPhi < 0 ? 50 * sinPhi : 60 * sinPhi;
    if (this.inView(c)) {
      ctx.save();
      ctx.translate(this.x, this.y);
      ctx.scale(c, c);
      ctx.rotate(this.angle);
      this.drawBody(ctx, w);
      this.drawDetails(ctx, sinPhi);
      ctx.restore();
    }

    this.x += this.vx * c;
    this.y += this.vy * c;
    const turn = 2 * Math.PI;
    this.phi = (this.phi + Manta.DELTA_ANGLE) % turn;
    this.theta = (this.theta + Manta.DELTA_ANGLE) % turn;
    this.psi = (this.psi + Manta.DELTA_ANGLE) % turn;
    return this.y >= -Manta.VERTICAL_THRESHOLD;
  }

  private drawBody(ctx: CanvasRenderingContext2D, w: number): void {
    // The dark underside between the wings.
    ctx.fillStyle = this.color;
    ctx.beginPath();
    ctx.moveTo((225 + w) / 4, -20);
    ctx.lineTo((210 + w) / 4, 17.5);
    ctx.lineTo(-(210 + w) / 4, 17.5);
    ctx.lineTo(-(225 + w) / 4, -20);
    ctx.closePath();
    ctx.fill();

    ctx.strokeStyle = this.gradient;
    ctx.lineWidth = 5;
    ctx.beginPath();
    ctx.moveTo(0, 70);
    ctx.quadraticCurveTo(0, 130, 20 * Math.sin(this.theta), 190);
    ctx.stroke();

    ctx.fillStyle = this.gradient;
    ctx.beginPath();
    ctx.moveTo(-15, -40);
    ctx.bezierCurveTo(-10, -35, 10, -35, 15, -40);
    ctx.lineTo(30, -40);
    ctx.quadraticCurveTo(35, -40, 45, -30);
    ctx.quadraticCurveTo(50, -25, 80 + w, 0);
    ctx.quadraticCurveTo(60, 0, 10, 70);
    ctx.lineTo(-10, 70);
    ctx.quadraticCurveTo(-60, 0, -80 - w, 0);
    ctx.quadraticCurveTo(-50, -25, -45, -30);
    ctx.quadraticCurveTo(-35, -40, -30, -40);
    ctx.lineTo(-15, -40);
    ctx.closePath();
    ctx.fill();
  }

  private drawDetails(ctx: CanvasRenderingContext2D, sinPhi: number): void {
    const fin = 10 * Math.sin(this.psi);
    ctx.lineWidth = 12;
    ctx.beginPath();
    ctx.moveTo(23, -38);
    ctx.quadraticCurveTo(33, -55, 23 - fin, -70);
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(-23, -38);
    ctx.quadraticCurveTo(-33, -55, -23 + fin, -70);
    ctx.stroke();

    ctx.strokeStyle = this.color;
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (let j = 0; j < 5; j++) {
      const e = -10 + 8 * j + 3 * (1 - sinPhi);
      ctx.moveTo(10, -20 + 8 * j);
      ctx.quadraticCurveTo(20, -15 + 8 * j, 30, e);
      ctx.moveTo(-10, -20 + 8 * j);
      ctx.quadraticCurveTo(-20, -15 + 8 * j, -30, e);
    }
    ctx.stroke();
  }
}
