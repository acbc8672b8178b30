// The macro types the editors offer, in their order, with their icons and texts.
import type { ComponentType, SVGProps } from 'react';
import { HoldLoopIcon, RepeatOnceIcon, SquaresIcon, ToggleIcon } from './MacroIcons';

export interface MacroTypeEntry {
  type: number;
  Icon: ComponentType<SVGProps<SVGSVGElement> & { size?: number }>;
  /** tooltip of the settings bar's button */
  barTip: string;
  /** caption and tip of the wizard's card */
  caption: string;
  tip: string;
}

export const MACRO_TYPE_ENTRIES: readonly MacroTypeEntry[] = [
  { type: 2, Icon: HoldLoopIcon, barTip: 'cycleWhileHolding', caption: 'cycleWhileHolding', tip: 'cycleWhileHoldingTip' },
  { type: 4, Icon: ToggleIcon, barTip: 'loopOtherKeysPressed', caption: 'loopSameKeysPressed', tip: 'loopSameKeysPressedTip' },
  { type: 3, Icon: SquaresIcon, barTip: 'loopSameKeysPressed', caption: 'loopOtherKeysPressed', tip: 'loopOtherKeysPressedTip' },
  { type: 0, Icon: RepeatOnceIcon, barTip: 'cyclicRepetition', caption: 'cyclicRepetition', tip: 'onceMacro' },
];

/** The entries on offer: type 4 only while the mouse has it. */
export function offeredMacroTypes(hasMacroType4: boolean): readonly MacroTypeEntry[] {
  return MACRO_TYPE_ENTRIES.filter((e) => e.type !== 4 || hasMacroType4);
}
