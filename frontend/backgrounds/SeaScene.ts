// The sea scene: manta rays rise through a blue sea whose light pulses slowly from the centre;
// pointer movement over the box releases bubbles. The scene owns its canvas in the box.
// The pulse is slow (2000 frames), so the sea changes by far less than one step of a colour
// channel from one frame to the next: it is kept in a canvas of its own that is painted whole at
// the first frame and then one eighth at a time, each frame the next band with the pulse of that
// frame, and copied onto the view every frame. No part of it lags the pulse by more than eight
// frames, and a full-window gradient costs a frame eight times less.
import { BubbleManager } from './Bubble';
import { Manta } from './Manta';
import { documentCanvas, type SpriteSurface } from './sprites';
import { appendCanvas, boxSize, detachCanvas, FILL_CANVAS, pixelSide, sceneEnv, type SceneEnv, type SceneOptions } from './surface';

export class SeaScene {
  static readonly MANTA_COUNT = 3;
  /** Frames between two added mantas, counted down. */
  static readonly ADD_INTERVAL = 80;
  /** Step of the background's pulse per frame: one pulse takes 2000 frames. */
  static readonly DELTA_THETA = Math.PI / 1000;
  /** Least time between two bursts of bubbles, monotonic milliseconds. */
  static readonly BUBBLE_INTERVAL_MS = 100;
  /** The sea's canvas is painted anew in this many bands, one per frame. */
  static readonly SEA_BANDS = 8;

  readonly canvas: HTMLCanvasElement;
  readonly context: CanvasRenderingContext2D;
  width = 0;
  height = 0;
  distance = 0;
  theta = 0;
  interval: number = SeaScene.ADD_INTERVAL;
  mantas: Manta[] = [];
  bubbleManager!: BubbleManager;
  lastBubbleAt = 0;
  rafRef: number | null = null;
  /** The painted sea (none where no canvas can be made) and the band it paints next; -1 before the first frame. */
  private sea: SpriteSurface | null = null;
  private seaBand = -1;
  private readonly env: SceneEnv;
  private readonly frame = () => this.render();
  private readonly moveListener = (e: MouseEvent) => this.onMouseMove(e);

  /** Fails with "Failed to get 2D context" when the canvas has none, and takes the canvas out of the box. */
  constructor(readonly container: HTMLElement, options: SceneOptions = {}) {
    this.env = sceneEnv(options);
    this.canvas = appendCanvas(container, FILL_CANVAS);
    // Opaque: every frame begins by covering the whole view with the sea.
    const context = this.canvas.getContext('2d', { alpha: false });
    if (!context) {
      // A scene that cannot draw leaves nothing behind in the box.
      detachCanvas(container, this.canvas);
      throw new Error('Failed to get 2D context');
    }
    this.context = context;
    this.setParameters();
    this.createMantas();
    this.bubbleManager = new BubbleManager(this.width, this.height, this.env.random);
    this.bindEvent();
  }

  setParameters(): void {
    const { width, height } = boxSize(this.container);
    this.width = width;
    this.height = height;
    this.canvas.width = pixelSide(width);
    this.canvas.height = pixelSide(height);
    this.interval = SeaScene.ADD_INTERVAL;
    this.distance = Math.hypot(width / 2, height / 2);
    this.theta = 0;
  }

  createMantas(): void {
    for (let i = 0; i < SeaScene.MANTA_COUNT; i++) this.mantas.push(this.newManta(true));
  }

  private newManta(inView: boolean): Manta {
    return new Manta(this.width, this.height, this.context, inView, this.env.random);
  }

  bindEvent(): void {
    this.container.addEventListener('mousemove', this.moveListener);
  }

  /** Releases two bubbles at the pointer, at most one burst per 100 ms. */
  onMouseMove(event: MouseEvent): void {
    const now = this.env.now();
    if (now - this.lastBubbleAt < SeaScene.BUBBLE_INTERVAL_MS) return;
    this.lastBubbleAt = now;
    const rect = this.container.getBoundingClientRect();
    const x = event.clientX - rect.left;
    const y = event.clientY - rect.top;
    const { random } = this.env;
    for (let i = 0; i < 2; i++) this.bubbleManager.addBubble(x + (random() - 0.5) * 20, y + (random() - 0.5) * 20);
  }

  /** Draws one frame: the pulsing sea, the mantas far to near, the bubbles; adds mantas in turn. */
  render(): void {
    this.rafRef = this.env.frames.request(this.frame);
    const ctx = this.context;
    this.drawSea(ctx);

    // Stable sort, nearest first; drawn from the last so that the nearest lies on top.
    this.mantas.sort((a, b) => a.z - b.z);
    for (let i = this.mantas.length - 1; i >= 0; i--) {
      if (!this.mantas[i].render(ctx)) this.mantas.splice(i, 1);
    }
    this.bubbleManager.update();
    this.bubbleManager.render(ctx);

    if (this.interval === 0) {
      this.interval = SeaScene.ADD_INTERVAL;
      this.mantas.push(this.newManta(false));
    } else {
      this.interval -= 1;
    }
    this.theta = (this.theta + SeaScene.DELTA_THETA) % (2 * Math.PI);
  }

  /** The sea's radial gradient at the current pulse, centred on the view, on the given context. */
  private seaGradient(target: CanvasRenderingContext2D): CanvasGradient {
    const k = 1 + 0.2 * Math.sin(this.theta);
    const cx = this.width / 2;
    const cy = this.height / 2;
    const sea = target.createRadialGradient(cx, cy, 0, cx, cy, this.distance);
    sea.addColorStop(0, `hsl(195, 80%, ${60 * k}%)`);
    sea.addColorStop(0.2, `hsl(195, 100%, ${40 * k}%)`);
    sea.addColorStop(1, `hsl(220, 100%, ${5 * k}%)`);
    return sea;
  }

  /** Covers the view with the sea: the next band painted into the sea's canvas, then the copy. */
  private drawSea(ctx: CanvasRenderingContext2D): void {
    if (this.seaBand < 0) {
      this.sea = documentCanvas(this.canvas.width, this.canvas.height, true);
      if (this.sea) {
        this.sea.ctx.fillStyle = this.seaGradient(this.sea.ctx);
        this.sea.ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
      }
      this.seaBand = 0;
    } else if (this.sea) {
      const rows = this.canvas.height;
      const top = Math.floor((this.seaBand * rows) / SeaScene.SEA_BANDS);
      const bottom = Math.floor(((this.seaBand + 1) * rows) / SeaScene.SEA_BANDS);
      this.sea.ctx.fillStyle = this.seaGradient(this.sea.ctx);
      this.sea.ctx.fillRect(0, top, this.canvas.width, bottom - top);
      this.seaBand = (this.seaBand + 1) % SeaScene.SEA_BANDS;
    }
    if (this.sea) {
      ctx.drawImage(this.sea.canvas, 0, 0);
    } else {
      ctx.fillStyle = this.seaGradient(ctx);
      ctx.fillRect(0, 0, this.width, this.height);
    }
  }

  /** Runs the first frame; a box without size stays still until the scene is made anew. */
  start(): void {
    if (this.rafRef !== null || this.width < 1 || this.height < 1) return;
    this.render();
  }

  stop(): void {
    if (this.rafRef !== null) this.env.frames.cancel(this.rafRef);
    this.rafRef = null;
  }

  destroy(): void {
    this.stop();
    this.container.removeEventListener('mousemove', this.moveListener);
    detachCanvas(this.container, this.canvas);
  }
}
