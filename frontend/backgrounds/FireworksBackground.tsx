// The fireworks background: a fixed full-window box on "#151515" hosting a FireworksScene, made
// in a 0 ms timer after mounting.
import type { CSSProperties } from 'react';
import { FireworksScene, type FireworksOptions } from './FireworksScene';
import { FIXED_BOX, guarded, joinClass, useBoxScene } from './surface';

const boxStyle: CSSProperties = { ...FIXED_BOX, background: '#151515' };

/** Hosts a fireworks scene in the box; gives back the function that takes it down again. */
export function mountFireworks(box: HTMLElement, options: FireworksOptions = {}) {
  let scene: FireworksScene | null = null;
  const timer = window.setTimeout(() => {
    scene = guarded('fireworks', () => new FireworksScene(box, options));
    scene?.start();
  }, 0);
  return {
    get scene() {
      return scene;
    },
    stop() {
      window.clearTimeout(timer);
      scene?.destroy();
      scene = null;
    },
  };
}

export function FireworksBackground({ style, className }: { style?: CSSProperties; className?: string }) {
  const ref = useBoxScene((box) => {
    const mounted = mountFireworks(box);
    return () => mounted.stop();
  });
  return <div ref={ref} className={joinClass('fireworks-background', className)} style={{ ...boxStyle, ...style }} data-background="fireworks" aria-hidden="true" />;
}
