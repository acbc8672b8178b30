// What every animated background shares: the random source, the two random helpers, and the
// animation-frame scheduler. Scenes take these as dependencies so that tests can drive them with
// a seeded random source and a manual frame pump instead of the real clock.

/** A source of numbers drawn uniformly from [0, 1). */
export type RandomSource = () => number;

/** min + (max − min) × random: a real number in [min, max). */
export function randomRange(min: number, max: number, random: RandomSource = Math.random): number {
  return min + (max - min) * random();
}

/** An integer from min to max inclusive. */
export function randomInt(min: number, max: number, random: RandomSource = Math.random): number {
  return Math.floor(random() * (max - min + 1) + min);
}

/** A small, fast, deterministic random source (mulberry32) for tests and reproducible scenes. */
export function seededRandom(seed: number): RandomSource {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Requests and cancels animation frames; the browser's own in the page, a manual pump in tests. */
export interface FrameScheduler {
  request(callback: (time: number) => void): number;
  cancel(id: number): void;
}

/** The window's animation frames, or no frames at all where the window offers none. */
export function windowFrames(): FrameScheduler {
  const w = typeof window !== 'undefined' ? window : undefined;
  return {
    request: (cb) => (w?.requestAnimationFrame ? w.requestAnimationFrame(cb) : 0),
    cancel: (id) => w?.cancelAnimationFrame?.(id),
  };
}

/** A frame scheduler that runs nothing until `step` is called: one pending frame per request. */
export class ManualFramePump implements FrameScheduler {
  private next = 1;
  private readonly waiting = new Map<number, (time: number) => void>();

  request(callback: (time: number) => void): number {
    const id = this.next++;
    this.waiting.set(id, callback);
    return id;
  }

  cancel(id: number): void {
    this.waiting.delete(id);
  }

  /** Number of frames requested and not yet run or cancelled. */
  get pending(): number {
    return this.waiting.size;
  }

  /** Runs the frames pending now (not those they request), `count` times over. */
  step(count = 1, time = 0): void {
    for (let i = 0; i < count; i++) {
      const due = [...this.waiting.entries()];
      this.waiting.clear();
      for (const [, cb] of due) cb(time);
    }
  }
}
