// A line-drawn fir tree of the snow scene: a trunk and pairs of branches rising at 30° that
// shorten evenly towards the top. Trees stand still; a resize moves them to a new spot.
import { randomInt } from './frame';
import type { SnowView } from './Snowflake';

const TAN_30 = Math.tan(Math.PI / 6);

export class SnowTree {
  /** Branch levels. */
  splitNum = 0;
  tSplit = 0;
  bSplit = 0;

  constructor(
    private readonly view: SnowView,
    readonly ctx: CanvasRenderingContext2D,
    /** Foot of the trunk. */
    public x: number,
    public y: number,
    /** Height. */
    readonly t: number,
    /** Reach of the lowest branches on each side. */
    readonly w: number,
    /** Colour. */
    readonly c: string,
  ) {
    this.init();
  }

  /** Picks the number of branch levels and the spacing of the levels and of the branch ends. */
  init(): void {
    this.splitNum = randomInt(10, 30, this.view.random);
    this.tSplit = this.t / this.splitNum;
    this.bSplit = this.w / this.splitNum;
  }

  /** The branch ends of every level: [trunk point, right end, left end], lowest level first. */
  branches(): { from: [number, number]; right: [number, number]; left: [number, number] }[] {
    const out = [];
    for (let i = 1; i < this.splitNum; i++) {
      const k = this.splitNum - i + 1;
      const y0 = this.y - this.tSplit * i;
      const reach = this.bSplit * k;
      const y1 = this.y - TAN_30 * reach - this.tSplit * i;
      out.push({ from: [this.x, y0] as [number, number], right: [this.x + reach, y1] as [number, number], left: [this.x - reach, y1] as [number, number] });
    }
    return out;
  }

  /** Adds the trunk, from the foot up, to the current path. */
  traceTrunk(ctx: CanvasRenderingContext2D): void {
    ctx.moveTo(this.x, this.y);
    ctx.lineTo(this.x, this.y - this.t);
  }

  /** Adds every branch, right then left of each level from the lowest, to the current path. */
  traceBranches(ctx: CanvasRenderingContext2D): void {
    for (let i = 1; i < this.splitNum; i++) {
      const reach = this.bSplit * (this.splitNum - i + 1);
      const y0 = this.y - this.tSplit * i;
      const y1 = this.y - TAN_30 * reach - this.tSplit * i;
      ctx.moveTo(this.x, y0);
      ctx.lineTo(this.x + reach, y1);
      ctx.moveTo(this.x, y0);
      ctx.lineTo(this.x - reach, y1);
    }
  }

  draw(): void {
    drawTrees(this.ctx, [this]);
  }

  /** Moves the tree to a new random x on the line at 90% of the view's height. */
  resize(): void {
    this.x = randomInt(0, this.view.width, this.view.random);
    this.y = 0.9 * this.view.height;
  }

  render(): void {
    this.draw();
  }
}

/**
 * Draws trees of one colour as one batch: every trunk in one path stroked 3 px wide, then every
 * branch in one path stroked 1 px wide, with round caps. The colour is the first tree's.
 */
export function drawTrees(ctx: CanvasRenderingContext2D, trees: readonly SnowTree[]): void {
  if (trees.length === 0) return;
  ctx.lineCap = 'round';
  ctx.strokeStyle = trees[0].c;
  ctx.lineWidth = 3;
  ctx.beginPath();
  for (const tree of trees) tree.traceTrunk(ctx);
  ctx.stroke();
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (const tree of trees) tree.traceBranches(ctx);
  ctx.stroke();
}
