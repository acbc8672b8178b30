// A rocket of the fireworks scene: it speeds up along a straight line from its start to its
// target, trailing a short line, and reports its arrival so that the scene makes the burst.
import { randomRange, type RandomSource } from './frame';

type Point = { x: number; y: number };

export class Rocket {
  readonly startX: number;
  readonly startY: number;
  readonly distance: number;
  distanceTraveled = 0;
  readonly angle: number;
  /** Px per frame, multiplied by the acceleration every frame. */
  speed = 1.2;
  /** Lightness in percent. */
  readonly brightness: number;
  readonly targetRadius = 1;
  readonly trail: Point[] = [];
  readonly trailLength = 10;
  /** The trail's colour: hue and brightness stay for the whole flight, so it is made once. */
  readonly strokeColor: string;

  constructor(
    public x: number,
    public y: number,
    readonly targetX: number,
    readonly targetY: number,
    /** Hue in degrees, also of the burst. */
    readonly color: number,
    /** The burst's size factor. */
    readonly size: number,
    readonly acceleration = 1.03,
    private readonly rng: RandomSource = Math.random,
  ) {
    this.startX = x;
    this.startY = y;
    this.distance = Math.hypot(targetX - x, targetY - y);
    this.angle = Math.atan2(targetY - y, targetX - x);
    this.brightness = this.random(50, 80);
    this.strokeColor = `hsla(${this.color}, 100%, ${this.brightness}%, ${this.brightness / 100})`;
  }

  random(min: number, max: number): number {
    return randomRange(min, max, this.rng);
  }

  /** One frame of flight; true once the rocket has arrived (it then stays where it is). */
  update(): boolean {
    this.trail.push({ x: this.x, y: this.y });
    if (this.trail.length > this.trailLength) this.trail.shift();
    this.speed *= this.acceleration;
    this.distanceTraveled = Math.hypot(this.x - this.startX, this.y - this.startY);
    if (this.distanceTraveled >= this.distance) return true;
    this.x += Math.cos(this.angle) * this.speed;
    this.y += Math.sin(this.angle) * this.speed;
    return false;
  }

  draw(ctx: CanvasRenderingContext2D): void {
    if (this.trail.length < 2) return;
    ctx.beginPath();
    ctx.moveTo(this.trail[0].x, this.trail[0].y);
    for (let i = 1; i < this.trail.length; i++) ctx.lineTo(this.trail[i].x, this.trail[i].y);
    ctx.strokeStyle = this.strokeColor;
    ctx.lineWidth = 2 * this.targetRadius;
    ctx.stroke();
  }

  /** The burst point: the target, not the last position. */
  getTargetPosition(): Point {
    return { x: this.targetX, y: this.targetY };
  }

  getColor(): number {
    return this.color;
  }

  getSize(): number {
    return this.size;
  }
}
