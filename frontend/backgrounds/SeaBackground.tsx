// The sea background: a fixed full-window box hosting a SeaScene. The scene is made in a 0 ms
// timer after mounting and made anew on every window resize.
import type { CSSProperties } from 'react';
import { SeaScene } from './SeaScene';
import { FIXED_BOX, guarded, joinClass, useBoxScene, type SceneOptions } from './surface';

/** Hosts a sea scene in the box; gives back the function that takes it down again. */
export function mountSea(box: HTMLElement, options: SceneOptions = {}) {
  let scene: SeaScene | null = null;
  const make = () => {
    scene = guarded('sea', () => new SeaScene(box, options));
    scene?.start();
  };
  const timer = window.setTimeout(make, 0);
  const onResize = () => {
    if (!scene) return;
    scene.destroy();
    make();
  };
  window.addEventListener('resize', onResize);
  return {
    get scene() {
      return scene;
    },
    stop() {
      window.clearTimeout(timer);
      window.removeEventListener('resize', onResize);
      scene?.destroy();
      scene = null;
    },
  };
}

export function SeaBackground({ style, className }: { style?: CSSProperties; className?: string }) {
  const ref = useBoxScene((box) => {
    const mounted = mountSea(box);
    return () => mounted.stop();
  });
  return <div ref={ref} className={joinClass('sea-background', className)} style={{ ...FIXED_BOX, ...style }} data-background="sea" aria-hidden="true" />;
}
