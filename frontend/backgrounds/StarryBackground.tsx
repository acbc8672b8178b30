// The starry sky as a component: a fixed, full-window canvas behind the home page. Mounting
// starts the scene and its five listeners; unmounting removes them and cancels the pending frame.
import { useEffect, useRef, type CSSProperties } from 'react';
import { StarrySky, type SkyContext, type StarrySkyOptions } from './starrySky';

const canvasStyle: CSSProperties = {
  position: 'fixed',
  inset: 0,
  width: '100%',
  height: '100%',
  background: 'linear-gradient(to bottom, #000428, #004e92)',
};

/** Attaches a sky to the canvas and the window; gives the function that detaches it again. */
export function mountStarrySky(canvas: HTMLCanvasElement, options: StarrySkyOptions = {}): () => void {
  // Opaque: every sizing paints the whole sky, so the browser need not blend the canvas over
  // what lies beneath it (the CSS gradient shows only where no context is had).
  const sky = new StarrySky(canvas, canvas.getContext('2d', { alpha: false }) as SkyContext | null, options);
  const size = () => {
    const root = document.documentElement;
    sky.resize(root.clientWidth, root.clientHeight, window.devicePixelRatio || 1);
  };
  const onMouse = (e: MouseEvent) => sky.pointerMoved(e.clientX, e.clientY);
  const onTouch = (e: TouchEvent) => {
    const t = e.touches[0];
    if (t) sky.pointerMoved(t.clientX, t.clientY);
  };
  // Some embedded views lack matchMedia or visualViewport; the sky then follows window resizes only.
  const media = typeof window.matchMedia === 'function'
    ? window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`)
    : null;
  const viewport = window.visualViewport ?? null;

  window.addEventListener('resize', size);
  window.addEventListener('mousemove', onMouse);
  window.addEventListener('touchmove', onTouch);
  media?.addEventListener?.('change', size);
  viewport?.addEventListener('resize', size);
  size();

  return () => {
    window.removeEventListener('resize', size);
    window.removeEventListener('mousemove', onMouse);
    window.removeEventListener('touchmove', onTouch);
    media?.removeEventListener?.('change', size);
    viewport?.removeEventListener('resize', size);
    sky.stop();
  };
}

/** Drifting glowing stars, three turning nebulae and trails; takes no properties. */
export function StarryBackground() {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => (ref.current ? mountStarrySky(ref.current) : undefined), []);
  return <canvas ref={ref} style={canvasStyle} width={0} height={0} data-background="starry" aria-hidden="true" />;
}
