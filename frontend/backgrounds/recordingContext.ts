// A stand-in 2D drawing context for the scene tests: every method call and property write is
// recorded in order, gradients record their colour stops. Used only by the tests.
import { vi } from 'vitest';

export interface RecordedCall {
  name: string;
  args: unknown[];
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
  clear(): void;
}

export function recordingContext(): RecordingContext {
  const calls: RecordedCall[] = [];
  const gradients: RecordedGradient[] = [];
  const props: Record<string, unknown> = {};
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
  const ctx = new Proxy(props, {
    get(target, key: string) {
      if (key in target) return target[key];
      if (key === 'createRadialGradient') return (...a: number[]) => (calls.push({ name: key, args: a }), gradient('radial', a));
      if (key === 'createLinearGradient') return (...a: number[]) => (calls.push({ name: key, args: a }), gradient('linear', a));
      return (...args: unknown[]) => {
        calls.push({ name: key, args });
      };
    },
    set(target, key: string, value) {
      target[key] = value;
      calls.push({ name: `${key}=`, args: [value] });
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  return {
    ctx,
    calls,
    gradients,
    names: () => calls.map((c) => (c.name.endsWith('=') ? `${c.name}${String(c.args[0])}` : c.name)),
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
 * A box of the given size, optionally in the document, whose canvases all draw into one
 * recording context.
 */
export function recordingBox(width: number, height: number, attach = true): { box: HTMLDivElement; rec: RecordingContext } {
  const rec = recordingContext();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(rec.ctx as never);
  const box = document.createElement('div');
  if (attach) document.body.appendChild(box);
  sizeBox(box, width, height);
  return { box, rec };
}
