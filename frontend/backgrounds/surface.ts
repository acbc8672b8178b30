// What the box-hosted scenes (jellyfish, sea, fireworks, particle wave, snow) share: the clocks
// and schedulers they take as dependencies, the size of their box, and the canvas they put in it.
import { useEffect, useRef, type CSSProperties } from 'react';
import { windowFrames, type FrameScheduler, type RandomSource } from './frame';

/** Dependencies a scene takes so that tests can drive it with fixed values. */
export interface SceneOptions {
  random?: RandomSource;
  frames?: FrameScheduler;
  /** Monotonic clock in milliseconds. */
  now?: () => number;
  /** The device pixel ratio, read at every sizing. */
  pixelRatio?: () => number;
}

/** Resolved scene dependencies with the browser's defaults. */
export interface SceneEnv {
  random: RandomSource;
  frames: FrameScheduler;
  now: () => number;
  pixelRatio: () => number;
}

export function sceneEnv(options: SceneOptions = {}): SceneEnv {
  return {
    random: options.random ?? Math.random,
    frames: options.frames ?? windowFrames(),
    now: options.now ?? (() => (typeof performance !== 'undefined' ? performance.now() : Date.now())),
    pixelRatio: options.pixelRatio ?? (() => (typeof window !== 'undefined' && window.devicePixelRatio) || 1),
  };
}

/** The box's size in CSS pixels, fractions kept. */
export function boxSize(box: Element): { width: number; height: number } {
  const rect = box.getBoundingClientRect();
  return { width: rect.width, height: rect.height };
}

/** A canvas side in pixels: floored, at least 1. */
export function pixelSide(cssPixels: number): number {
  return Math.max(1, Math.floor(cssPixels) || 0);
}

/** Creates a canvas with the given style and appends it to the box. */
export function appendCanvas(box: HTMLElement, style: Partial<CSSStyleDeclaration>): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  Object.assign(canvas.style, style);
  canvas.setAttribute('aria-hidden', 'true');
  box.appendChild(canvas);
  return canvas;
}

/** Removes the canvas from the box when it is still a child of it. */
export function detachCanvas(box: Node, canvas: Node): void {
  if (canvas.parentNode === box) box.removeChild(canvas);
}

/** The element's own classes followed by a given one. */
export function joinClass(own: string, given?: string): string {
  return given ? `${own} ${given}` : own;
}

/** The style of a full-window fixed box beneath the page's content. */
export const FIXED_BOX: CSSProperties = { position: 'fixed', inset: 0, zIndex: 0, width: '100%', height: '100%' };

/** The style of a canvas that fills its box. */
export const FILL_CANVAS: Partial<CSSStyleDeclaration> = {
  position: 'absolute',
  top: '0',
  left: '0',
  width: '100%',
  height: '100%',
};

/** Runs `mount` with the box once it is in the document, and the cleanup it returns on unmount. */
export function useBoxScene(mount: (box: HTMLDivElement) => (() => void) | void) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const box = ref.current;
    if (!box) return undefined;
    return mount(box) ?? undefined;
    // Made once per mount: the scene's component is keyed by the background name.
  }, []);
  return ref;
}

/** Runs a scene step, logging instead of throwing when it fails (a missing context, no WebGL). */
export function guarded<T>(what: string, step: () => T): T | null {
  try {
    return step();
  } catch (error) {
    console.warn(`${what} background not shown:`, error instanceof Error ? error.message : error);
    return null;
  }
}
