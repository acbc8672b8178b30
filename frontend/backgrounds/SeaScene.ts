// The sea scene: manta rays rise through a blue sea whose light pulses slowly from the centre;
// pointer movement over the box releases bubbles. The scene owns its canvas in the box.
import { BubbleManager } from './Bubble';
import { Manta } from './Manta';
import { appendCanvas, boxSize, detachCanvas, FILL_CANVAS, pixelSide, sceneEnv, type SceneEnv, type SceneOptions } from './surface';

export class SeaScene {
  static readonly MANTA_COUNT = 3;
  /** Frames between two added mantas, counted down. */
  static readonly ADD_INTERVAL = 80;
  /** Step of the background's pulse per frame: one pulse takes 2000 frames. */
  static readonly DELTA_THETA = Math.PI / 1000;
  /** Least time between two bursts of bubbles, monotonic milliseconds. */
  static readonly BUBBLE_INTERVAL_MS = 100;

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
  private readonly env: SceneEnv;
  private readonly frame = () => this.render();
  private readonly moveListener = (e: MouseEvent) => this.onMouseMove(e);

  /** Fails with "Failed to get 2D context" when the canvas has none; the canvas stays in the box. */
  constructor(readonly container: HTMLElement, options: SceneOptions = {}) {
    this.env = sceneEnv(options);
    this.canvas = appendCanvas(container, FILL_CANVAS);
    const context = this.canvas.getContext('2d');
    if (!context) throw new Error('Failed to get 2D context');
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
    const k = 1 + 0.2 * Math.sin(this.theta);
    const cx = this.width / 2;
    const cy = this.height / 2;
    const sea = ctx.createRadialGradient(cx, cy, 0, cx, cy, this.distance);
    sea.addColorStop(0, `hsl(195, 80%, ${60 * k}%)`);
    sea.addColorStop(0.2, `hsl(195, 100%, ${40 * k}%)`);
    sea.addColorStop(1, `hsl(220, 100%, ${5 * k}%)`);
    ctx.fillStyle = sea;
    ctx.fillRect(0, 0, this.width, this.height);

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
