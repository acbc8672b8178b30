// A stand-in 2D drawing context for the scene tests: every method call and property write is
// recorded in order, gradients record their colour stops, and save/restore keep a stack of the
// drawing state as a real context does, so that each call can be checked against the state it
// drew with. Used only by the tests.
import { vi } from 'vitest';

export interface RecordedCall {
  name: string;
  args: unknown[];
  /** The drawing state (every property written so far, save/restore applied) when the call was made. */
  state: Readonly<Record<string, unknown>>;
}

export interface RecordedGradient {
  kind: 'radial' | 'linear';
  args: number[];
  stops: [number, string][];
  addColorStop(offset: number, color: string): void;
}

export interface RecordingContext {
  ctx: CanvasRenderingContext2D;
  calls: RecordedCall[];
  gradients: RecordedGradient[];
  /** Names of the calls in order; property writes appear as "name=value". */
  names(): string[];
  /** The calls of one name, in order. */
  of(name: string): RecordedCall[];
  clear(): void;
}

export function recordingContext(): RecordingContext {
  const calls: RecordedCall[] = [];
  const gradients: RecordedGradient[] = [];
  let props: Record<string, unknown> = {};
  const saved: Record<string, unknown>[] = [];
  const record = (name: string, args: unknown[]) => calls.push({ name, args, state: { ...props } });
  const gradient = (kind: RecordedGradient['kind'], args: number[]): RecordedGradient => {
    const g: RecordedGradient = {
      kind,
      args,
      stops: [],
      addColorStop(offset, color) {
        g.stops.push([offset, color]);
      },
    };
    gradients.push(g);
    return g;
  };
  const ctx = new Proxy({} as Record<string, unknown>, {
    get(_target, key: string) {
      if (key in props) return props[key];
      if (key === 'createRadialGradient') return (...a: number[]) => (record(key, a), gradient('radial', a));
      if (key === 'createLinearGradient') return (...a: number[]) => (record(key, a), gradient('linear', a));
      if (key === 'save') return () => (record(key, []), saved.push({ ...props }));
      if (key === 'restore') return () => (record(key, []), (props = saved.pop() ?? props));
      return (...args: unknown[]) => record(key, args);
    },
    set(_target, key: string, value) {
      props[key] = value;
      record(`${key}=`, [value]);
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  return {
    ctx,
    calls,
    gradients,
    names: () => calls.map((c) => (c.name.endsWith('=') ? `${c.name}${String(c.args[0])}` : c.name)),
    of: (name) => calls.filter((c) => c.name === name),
    clear: () => {
      calls.length = 0;
      gradients.length = 0;
    },
  };
}

/** Gives a box a fixed size as the scenes measure it. */
export function sizeBox(box: Element, width: number, height: number, left = 0, top = 0): void {
  box.getBoundingClientRect = () =>
    ({ width, height, left, top, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
}

/**
 * Makes every canvas draw into a recording context: a canvas inside an element (the scene's own)
 * into `rec`, a canvas outside the document tree (a pre-rendered sprite) into `sprites`.
 */
export function recordCanvases(): { rec: RecordingContext; sprites: RecordingContext } {
  const rec = recordingContext();
  const sprites = recordingContext();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return (this.parentNode ? rec.ctx : sprites.ctx) as never;
  });
  return { rec, sprites };
}

/**
 * A box of the given size, optionally in the document, whose canvas draws into one recording
 * context and whose sprites draw into another.
 */
export function recordingBox(
  width: number,
  height: number,
  attach = true,
): { box: HTMLDivElement; rec: RecordingContext; sprites: RecordingContext } {
  const { rec, sprites } = recordCanvases();
  const box = document.createElement('div');
  if (attach) document.body.appendChild(box);
  sizeBox(box, width, height);
  return { box, rec, sprites };
}
