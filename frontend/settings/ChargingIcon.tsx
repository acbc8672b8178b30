// A lightning bolt in a battery outline, drawn in the current text colour.
import type { SVGProps } from 'react';

export function ChargingIcon(props: SVGProps<SVGSVGElement>) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" aria-hidden="true" {...props}>
      <rect x="1.75" y="5.75" width="19.5" height="12.5" rx="1.25" stroke="currentColor" strokeWidth="1.5" />
      <rect x="21" y="10" width="2" height="4" rx="1" fill="currentColor" />
      <path d="M12.8 7.5 8 12.6h3.3l-1 3.9 4.9-5.2h-3.3l.9-3.8Z" fill="currentColor" />
    </svg>
  );
}
