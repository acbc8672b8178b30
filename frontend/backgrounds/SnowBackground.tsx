// The snow background: a fixed full-window box holding the scene's canvas over its sky gradient.
import type { CSSProperties } from 'react';
import { mountSnow } from './snowScene';
import { FIXED_BOX, joinClass, useBoxScene } from './surface';

export function SnowBackground({ style, className }: { style?: CSSProperties; className?: string }) {
  const ref = useBoxScene((box) => {
    const mounted = mountSnow(box);
    return () => mounted.stop();
  });
  return <div ref={ref} className={joinClass('snow-background', className)} style={{ ...FIXED_BOX, ...style }} data-background="snow" aria-hidden="true" />;
}
