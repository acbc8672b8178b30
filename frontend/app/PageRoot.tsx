// The page's component: a full-size main element holding the page's screens.
import type { CSSProperties } from 'react';

export const fillMainStyle: CSSProperties = {
  width: '100%', height: '100%', minHeight: 0, margin: 0, padding: 0, display: 'flex', flexDirection: 'column',
};

export function PageRoot() {
  return <main style={fillMainStyle} />;
}
