// One button's callout over the mouse picture: a label box naming its function (a drop target,
// with a restore popover while the button is not default), two leader lines and a dot.
import { useEffect, useRef, type CSSProperties, type DragEvent, type MouseEvent } from 'react';
import { Button, Popover } from '@mantine/core';
import type { KeyLayoutEntry } from '../model/types';
import { useKeysTranslation } from './keyText';
import './key-callout.css';

export interface KeyCalloutProps {
  position: number;
  layout: KeyLayoutEntry;
  /** the label box's text, already looked up */
  label: string;
  selected: boolean;
  hovered: boolean;
  /** whether the button holds its factory function (then it has no popover) */
  isDefault: boolean;
  popoverOpen: boolean;
  onSelect(position: number): void;
  onHover(position: number | null): void;
  /** opens this button's restore popover */
  onPopover(position: number): void;
  /** closes the restore popover when it is still this button's (another one may have opened since) */
  onPopoverClose(position: number): void;
  onDrop(event: DragEvent<HTMLDivElement>, position: number): void;
  onRestore(position: number): void;
}

const POPOVER_CLOSE_MS = 150;

const px = (value: number) => `${Math.round(value)}px`;

function LeaderLine({ left, top, width, rotate, lit }: { left: number; top: number; width: number; rotate?: number; lit: boolean }) {
  const w = Math.max(0, Math.round(width));
  const style: CSSProperties = {
    position: 'absolute',
    left: px(left),
    top: px(top),
    overflow: 'visible',
    transformOrigin: '0 50%',
    transform: rotate === undefined ? undefined : `rotate(${rotate}deg)`,
  };
  return (
    <svg className="key-leader" width={w} height={2} style={style} aria-hidden="true">
      <line
        x1={0}
        y1={1}
        x2={w}
        y2={1}
        stroke={lit ? '#0066FF' : '#464646'}
        strokeWidth={1}
        vectorEffect="non-scaling-stroke"
        strokeLinecap="round"
        shapeRendering="crispEdges"
        className={lit ? 'flow-line' : undefined}
      />
    </svg>
  );
}

export function KeyCallout(props: KeyCalloutProps) {
  const { position: p, layout, label, selected, hovered, isDefault, popoverOpen } = props;
  const { t } = useKeysTranslation();
  const lit = selected || hovered;
  const classes = ['common-key', 'key-label', selected && 'key-actived', hovered && 'key-hover'].filter(Boolean).join(' ');
  const boxStyle: CSSProperties = {
    position: 'absolute',
    top: px(layout.keyTop),
    ...(layout.keyLeft !== null ? { left: px(layout.keyLeft) } : {}),
    ...(layout.keyLeft === null && layout.keyRight !== null ? { right: px(layout.keyRight) } : {}),
    transform: hovered ? 'scale(1.1)' : 'scale(1)',
    zIndex: hovered ? 10 : 1,
  };
  // The popover stays open while the pointer moves from the label box down into it. The timer
  // closes this button's popover only: when the pointer has gone on to another label box in
  // the meantime, the popover open there stays.
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const keepOpen = () => clearTimeout(closeTimer.current);
  const closeSoon = () => {
    keepOpen();
    closeTimer.current = setTimeout(() => props.onPopoverClose(p), POPOVER_CLOSE_MS);
  };
  useEffect(() => keepOpen, []);
  const restore = (event: MouseEvent) => {
    // The popover lives in a portal; keep its click from reselecting the button.
    event.stopPropagation();
    props.onRestore(p);
  };

  return (
    <>
      <Popover opened={popoverOpen && !isDefault} position="bottom" offset={4} classNames={{ dropdown: 'key-restore-popover' }}>
        <Popover.Target>
          <div
            className={classes}
            style={boxStyle}
            data-testid={`key-callout-${p}`}
            data-key-position={p}
            role="button"
            tabIndex={0}
            onClick={() => props.onSelect(p)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter' && e.key !== ' ') return;
              e.preventDefault();
              props.onSelect(p);
            }}
            onPointerEnter={() => {
              props.onHover(p);
              keepOpen();
              if (!isDefault) props.onPopover(p);
            }}
            onPointerLeave={() => {
              props.onHover(null);
              closeSoon();
            }}
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => props.onDrop(e, p)}
          >
            {label}
          </div>
        </Popover.Target>
        <Popover.Dropdown onPointerEnter={keepOpen} onPointerLeave={closeSoon}>
          <Button variant="subtle" fullWidth className="key-restore-button" onClick={restore}>
            {t('restoreDefault')}
          </Button>
        </Popover.Dropdown>
      </Popover>
      <LeaderLine left={layout.line1Left} top={layout.line1Top} width={layout.line1Width} rotate={layout.line1Rotate} lit={lit} />
      <LeaderLine left={layout.line2Left} top={layout.line2Top} width={layout.line2Width} rotate={layout.line2Rotate} lit={lit} />
      <div className="common-dian" data-lit={lit || undefined} style={{ position: 'absolute', left: px(layout.keyDotLeft), top: px(layout.keyDotTop) }} />
    </>
  );
}
