// Pre-rendered pictures for the canvas scenes. A glow, a bubble or a flake that looks the same
// every frame but for its place, its size or its opacity is painted once into a canvas of its own
// (with the gradient the scene would otherwise make every frame) and stamped with drawImage,
// its opacity given by globalAlpha. Sprites are painted at the scene's pixel ratio, so that a
// stamp at full size is as sharp as the gradient it stands for. Where the page can make image
// bitmaps, a painted sprite is moved into one: stamping a bitmap costs browsers less than
// stamping a canvas, which they snapshot at every draw.

/** A picture that drawImage takes, with its size in pixels. */
export type SpriteImage = CanvasImageSource & { width: number; height: number };

/** A canvas to paint a sprite into, and its 2D context. */
export interface SpriteSurface {
  canvas: SpriteImage;
  ctx: CanvasRenderingContext2D;
}

/** Makes a canvas of w × h pixels outside the page; null where there is none. */
export type CanvasFactory = (width: number, height: number, opaque?: boolean) => SpriteSurface | null;

/** Canvases of the document, kept out of the page; an opaque one has no alpha channel. */
export const documentCanvas: CanvasFactory = (width, height, opaque = false) => {
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d', { alpha: !opaque });
  return ctx ? { canvas, ctx } : null;
};

/** A square picture painted once, `side` CSS px wide, stored at a pixel ratio. */
export interface Sprite {
  image: SpriteImage;
  /** Side in CSS px. */
  side: number;
}

/** Moves a painted picture into an image bitmap where the page has them; `done` takes the bitmap. */
function toBitmap(image: SpriteImage, done: (bitmap: ImageBitmap) => void): void {
  if (typeof createImageBitmap !== 'function' || typeof HTMLCanvasElement === 'undefined' || !(image instanceof HTMLCanvasElement)) return;
  createImageBitmap(image).then(done, () => {
    // The canvas goes on serving.
  });
}

/**
 * Paints a sprite of `side` CSS px at the pixel ratio: `paint` draws in CSS px with the origin at
 * the sprite's top-left corner. Null when no canvas can be made.
 */
export function makeSprite(
  side: number,
  ratio: number,
  paint: (ctx: CanvasRenderingContext2D) => void,
  factory: CanvasFactory = documentCanvas,
): Sprite | null {
  const pixels = Math.max(1, Math.ceil(side * ratio));
  const surface = factory(pixels, pixels);
  if (!surface) return null;
  surface.ctx.setTransform(pixels / side, 0, 0, pixels / side, 0, 0);
  paint(surface.ctx);
  const sprite: Sprite = { image: surface.canvas, side };
  toBitmap(surface.canvas, (bitmap) => (sprite.image = bitmap));
  return sprite;
}

/**
 * A disc of radius `r` filled with a radial gradient of `stops` (offset, colour) from an inner
 * point out to the rim, painted once: the inner point sits at `focus` times the centre's
 * position, so 1 is the centre and less moves it up and left.
 */
export function radialDiscSprite(
  r: number,
  stops: readonly (readonly [number, string])[],
  factory?: CanvasFactory,
  focus = 1,
): Sprite | null {
  return makeSprite(
    2 * r,
    1,
    (ctx) => {
      const g = ctx.createRadialGradient(focus * r, focus * r, 0, r, r, r);
      for (const [offset, colour] of stops) g.addColorStop(offset, colour);
      ctx.fillStyle = g;
      ctx.beginPath();
      ctx.arc(r, r, r, 0, 2 * Math.PI);
      ctx.fill();
    },
    factory,
  );
}

/** Sprites by key, each made the first time it is asked for. */
export class SpriteCache<K> {
  private readonly sprites = new Map<K, Sprite | null>();

  constructor(private readonly make: (key: K) => Sprite | null) {}

  get(key: K): Sprite | null {
    let sprite = this.sprites.get(key);
    if (sprite === undefined) {
      sprite = this.make(key);
      this.sprites.set(key, sprite);
    }
    return sprite;
  }

  get size(): number {
    return this.sprites.size;
  }
}

/**
 * Stamps a sprite centred on (x, y) with the given radius (half the drawn side). The caller sets
 * globalAlpha.
 */
export function stamp(ctx: Pick<CanvasRenderingContext2D, 'drawImage'>, sprite: Sprite, x: number, y: number, radius: number): void {
  ctx.drawImage(sprite.image, x - radius, y - radius, 2 * radius, 2 * radius);
}

/**
 * Many small sprites of one side in one canvas, painted up front: a grid of cells with a clear
 * gutter between them, so that scaling a cell never samples its neighbours.
 */
export class SpriteSheet {
  readonly cellPixels: number;
  private readonly gutter: number;
  private readonly columns: number;
  image: SpriteImage | null;

  /** `paint` draws cell `i` in CSS px with the origin at the cell's top-left corner. */
  constructor(
    readonly count: number,
    readonly side: number,
    readonly ratio: number,
    paint: (ctx: CanvasRenderingContext2D, index: number) => void,
    factory: CanvasFactory = documentCanvas,
  ) {
    this.cellPixels = Math.max(1, Math.ceil(side * ratio));
    this.gutter = 2;
    this.columns = Math.max(1, Math.ceil(Math.sqrt(count)));
    const rows = Math.max(1, Math.ceil(count / this.columns));
    const pitch = this.cellPixels + this.gutter;
    const surface = factory(this.columns * pitch, rows * pitch);
    this.image = surface?.canvas ?? null;
    if (!surface) return;
    const scale = this.cellPixels / side;
    for (let i = 0; i < count; i++) {
      surface.ctx.setTransform(scale, 0, 0, scale, this.cellX(i), this.cellY(i));
      paint(surface.ctx, i);
    }
    surface.ctx.setTransform(1, 0, 0, 1, 0, 0);
    toBitmap(surface.canvas, (bitmap) => (this.image = bitmap));
  }

  cellX(index: number): number {
    return (index % this.columns) * (this.cellPixels + this.gutter);
  }

  cellY(index: number): number {
    return Math.floor(index / this.columns) * (this.cellPixels + this.gutter);
  }

  /** Stamps cell `index` centred on (x, y) with the given radius; the caller sets globalAlpha. */
  stamp(ctx: Pick<CanvasRenderingContext2D, 'drawImage'>, index: number, x: number, y: number, radius: number): void {
    if (!this.image) return;
    const c = this.cellPixels;
    ctx.drawImage(this.image, this.cellX(index), this.cellY(index), c, c, x - radius, y - radius, 2 * radius, 2 * radius);
  }
}
