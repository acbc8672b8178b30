// The jellyfish background: a fixed full-window box holding the scene's canvas.
import type { CSSProperties } from 'react';
import { mountJellyfish } from './jellyfishScene';
import { useBoxScene } from './surface';

const boxStyle: CSSProperties = { position: 'fixed', width: '100%', height: '100%' };

export function JellyfishBackground({ style }: { style?: CSSProperties }) {
  const ref = useBoxScene((box) => {
    const mounted = mountJellyfish(box);
    return () => mounted.stop();
  });
  return <div ref={ref} style={{ ...boxStyle, ...style }} data-background="jellyfish" aria-hidden="true" />;
}
