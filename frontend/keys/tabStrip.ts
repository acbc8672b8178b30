// The assignment panel's tab strip scrolls sideways on one line. This keeps every tab reachable
// and whole: the strip knows whether more tabs lie to either side (the end buttons and the edge
// fades show only there), a vertical wheel over it scrolls it sideways, and the chosen tab is
// brought whole into view.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';

export interface StripEdges {
  /** tabs lie beyond the left edge */
  left: boolean;
  /** tabs lie beyond the right edge */
  right: boolean;
}

/** Below a pixel of overflow the strip counts as showing everything (sub-pixel layouts). */
const EDGE_SLACK = 1;

/** Which sides of a scrolled box have more content. */
export function stripEdges(box: { scrollLeft: number; scrollWidth: number; clientWidth: number }): StripEdges {
  const rest = box.scrollWidth - box.clientWidth - box.scrollLeft;
  return { left: box.scrollLeft > EDGE_SLACK, right: rest > EDGE_SLACK };
}

export interface TabStrip {
  ref: RefObject<HTMLDivElement | null>;
  edges: StripEdges;
  /** scrolls one step towards a side; the strip's snapping lands it on a tab's start */
  step(side: 'left' | 'right'): void;
}

/** How far one press of an end button scrolls: the strip's width less its two fade zones. */
const stepOf = (width: number) => Math.max(40, Math.round(width * 0.8));

/** The strip's behaviour; `selected` is the chosen tab's value, brought into view when it changes. */
export function useTabStrip(selected: string): TabStrip {
  const ref = useRef<HTMLDivElement | null>(null);
  const [edges, setEdges] = useState<StripEdges>({ left: false, right: false });

  const measure = useCallback(() => {
    const box = ref.current;
    if (!box) return;
    const next = stripEdges(box);
    setEdges((old) => (old.left === next.left && old.right === next.right ? old : next));
  }, []);

  useEffect(() => {
    const box = ref.current;
    if (!box) return;
    measure();
    // A vertical wheel turns into sideways scrolling while the strip can scroll.
    const onWheel = (event: WheelEvent) => {
      if (box.scrollWidth <= box.clientWidth || Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
      event.preventDefault();
      box.scrollBy({ left: event.deltaY });
    };
    box.addEventListener('scroll', measure, { passive: true });
    box.addEventListener('wheel', onWheel, { passive: false });
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measure);
    observer?.observe(box);
    for (const tab of box.children) observer?.observe(tab);
    return () => {
      box.removeEventListener('scroll', measure);
      box.removeEventListener('wheel', onWheel);
      observer?.disconnect();
    };
  }, [measure]);

  useEffect(() => {
    // The strip's scroll padding keeps the tab clear of the edge fades.
    const active = ref.current?.querySelector<HTMLElement>('[data-active]');
    active?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    measure();
  }, [selected, measure]);

  const step = useCallback((side: 'left' | 'right') => {
    const box = ref.current;
    if (!box) return;
    const distance = stepOf(box.clientWidth);
    box.scrollBy({ left: side === 'left' ? -distance : distance, behavior: 'smooth' });
  }, []);

  return { ref, edges, step };
}
