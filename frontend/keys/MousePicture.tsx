// The product picture of the mouse inside a card that tilts towards the pointer. The key
// settings page places its button callouts over it; the system settings page shows it alone.
import { useRef, useState, type CSSProperties, type PointerEvent, type ReactNode } from 'react';
import { useMouseContext } from '../state';
import { getProductImage } from '../platform';

/** Size of the picture box, in CSS pixels; the callouts are placed relative to it. */
export const PICTURE_WIDTH = 252;
export const PICTURE_HEIGHT = 476;

export interface TiltCardProps {
  children?: ReactNode;
  className?: string;
  containerClassName?: string;
  /** divisor of the tilt: the larger, the smaller the turn (default 10) */
  value?: number;
}

const FLAT = 'rotateY(0deg) rotateX(0deg)';

/** The tilt of a point of the element's box, in degrees about each axis. */
export function tiltTransform(rect: { left: number; top: number; width: number; height: number }, x: number, y: number, value = 10): string {
  const ry = (x - rect.left - rect.width / 2) / value;
  const rx = (y - rect.top - rect.height / 2) / value;
  return `rotateY(${ry}deg) rotateX(${rx}deg)`;
}

export function TiltCard({ children, className = '', containerClassName = '', value = 10 }: TiltCardProps) {
  const inner = useRef<HTMLDivElement>(null);
  const [transform, setTransform] = useState(FLAT);
  const onMove = (e: PointerEvent<HTMLDivElement>) => {
    const el = inner.current;
    if (el) setTransform(tiltTransform(el.getBoundingClientRect(), e.clientX, e.clientY, value));
  };
  const style: CSSProperties = { transform, transition: 'all 200ms linear', transformStyle: 'preserve-3d' };
  return (
    <div className={`flex items-center justify-center ${containerClassName}`.trim()} style={{ perspective: '1000px' }}>
      <div
        ref={inner}
        className={`relative flex items-center justify-center ${className}`.trim()}
        style={style}
        onPointerMove={onMove}
        onPointerLeave={() => setTransform(FLAT)}
        data-testid="tilt-card"
      >
        {children}
      </div>
    </div>
  );
}

export function MousePicture() {
  const deviceId = useMouseContext((s) => s.deviceId);
  const mouseColor = useMouseContext((s) => s.mouseColor);
  const src = getProductImage(deviceId, mouseColor);
  return (
    <TiltCard>
      <div className="r5_mouse_box" style={{ position: 'relative', width: PICTURE_WIDTH, height: PICTURE_HEIGHT }}>
        {src && (
          <img
            className="mouse_body"
            src={src}
            alt="Mouse Body"
            draggable={false}
            style={{ position: 'absolute', height: 452, top: 6, left: -1 }}
          />
        )}
      </div>
    </TiltCard>
  );
}
