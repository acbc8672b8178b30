// A battery lying on its side whose level bar is 15 × value / 100 units wide on a 24-unit grid.
import type { SVGProps } from 'react';

export interface BatteryIconProps extends Omit<SVGProps<SVGSVGElement>, 'color'> {
  /** Battery level in percent; clamped to 0..100 for the bar. */
  value: number;
  color?: string;
  size?: number;
  className?: string;
}

/** Width of the level bar in grid units for a percent value (0 for anything not a number). */
export function batteryBarWidth(value: number): number {
  const v = Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
  return (15 * v) / 100;
}

export function BatteryIcon({ value, color = '#151515', size = 24, className, ...rest }: BatteryIconProps) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" className={className} aria-hidden="true" {...rest}>
      <rect x="1.75" y="5.75" width="19.5" height="12.5" rx="1.25" stroke={color} strokeWidth="1.5" />
      <rect x="21" y="10" width="2" height="4" rx="1" fill={color} />
      <rect x="4.25" y="8.25" width="0.5" height="7.5" fill={color} stroke={color} strokeWidth="0.5" />
      <rect data-part="level" x="4" y="8" width={batteryBarWidth(value)} height="8" fill={color} />
    </svg>
  );
}
