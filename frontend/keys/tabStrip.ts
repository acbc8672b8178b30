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
  /** brings the next tab towards a side whole into view */
  step(side: 'left' | 'right'): void;
}

/** Share of the strip's width that each edge fade takes (the style sheet's mask). */
export const FADE_SHARE = 0.1;

/** The span of a tab, and of the part of the strip where a tab shows whole. */
export interface Span {
  left: number;
  right: number;
}

/**
 * The tab a press towards `side` brings into view: the first one (from that side's inside) that
 * does not show whole in `area`; -1 when every tab on that side shows.
 */
export function nextHiddenTab(tabs: readonly Span[], area: Span, side: 'left' | 'right'): number {
  if (side === 'right') return tabs.findIndex((t) => t.right > area.right + 0.5);
  for (let i = tabs.length - 1; i >= 0; i--) if (tabs[i].left < area.left - 0.5) return i;
  return -1;
}

/** Where a tab shows whole: the strip's box less the fades towards sides with more tabs. */
function shownArea(box: HTMLElement): Span {
  const rect = box.getBoundingClientRect();
  const { left, right } = stripEdges(box);
  const fade = rect.width * FADE_SHARE;
  return { left: rect.left + (left ? fade : 0), right: rect.right - (right ? fade : 0) };
}

/** Scrolls the tab's start to the strip's scroll padding: clear of the left fade, where the snapping lands. */
function bringIn(tab: HTMLElement, behavior: ScrollBehavior): void {
  tab.scrollIntoView?.({ block: 'nearest', inline: 'start', behavior });
}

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
    // A chosen tab that does not show whole is brought in; one that does stays where it is (a
    // scroll on the way there is not cut short).
    const box = ref.current;
    const active = box?.querySelector<HTMLElement>('[data-active]');
    if (box && active) {
      const area = shownArea(box);
      const tab = active.getBoundingClientRect();
      if (tab.left < area.left - 0.5 || tab.right > area.right + 0.5) bringIn(active, 'auto');
    }
    measure();
  }, [selected, measure]);

  const step = useCallback((side: 'left' | 'right') => {
    const box = ref.current;
    if (!box) return;
    const tabs = [...box.querySelectorAll<HTMLElement>('[role="tab"]')];
    const target = tabs[nextHiddenTab(tabs.map((t) => t.getBoundingClientRect()), shownArea(box), side)];
    if (target) bringIn(target, 'smooth');
  }, []);

  return { ref, edges, step };
}
