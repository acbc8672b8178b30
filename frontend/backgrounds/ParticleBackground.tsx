// The particle wave background: a fixed full-window black box with the wave's WebGL canvas.
// Where WebGL is missing the black box stays and the rest of the page goes on.
import type { CSSProperties } from 'react';
import { makeParticleWave } from './particleWave';
import { FIXED_BOX, guarded, joinClass, useBoxScene } from './surface';

const boxStyle: CSSProperties = { ...FIXED_BOX, background: '#000' };

export function ParticleBackground({ className, style }: { className?: string; style?: CSSProperties }) {
  const ref = useBoxScene((box) => {
    const renderer = guarded('particle', () => makeParticleWave(box));
    return () => renderer?.destroy();
  });
  return <div ref={ref} className={joinClass('particle-background', className)} style={{ ...boxStyle, ...style }} data-background="particle" aria-hidden="true" />;
}
