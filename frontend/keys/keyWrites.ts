// The write road of a new button table: the shared state, the profile being edited, then the
// mouse. Every caller reads the state when it runs, never a value kept from a render.
import type { KeyRecord } from '../device/types';
import type { MouseContextValue } from '../state';

const logWriteFailure = (error: unknown) => console.error('setMouseKeys failed:', error);

/**
 * Puts the table into the state and the edited profile, then hands it to the connected mouse.
 * A fire-key macro that no button of any profile points at any more goes at once; the mouse then
 * gets the shorter list before the (re-pointed) table. The returned promise is the device write
 * (resolved at once without a mouse); callers that do not wait may drop it, a failure is logged
 * and the state and profile keep the table.
 */
export function writeKeyTable(state: MouseContextValue, keys: KeyRecord[]): Promise<void> {
  state.setMouseKeys(keys);
  state.profile.updateMouseKeys(state.profileIndex, keys);
  const released = state.macro.dropUnboundFireKeyMacros();
  const mouse = state.connectedMouse;
  if (!mouse) return Promise.resolve();
  if (!released.changed) return mouse.setMouseKeys(keys).then(() => undefined);
  return mouse.setMacro(released.macroList).then(() => mouse.setMouseKeys(released.mouseKeys)).then(() => undefined);
}

/** The same road, not awaited: the command channel keeps the writes in call order. */
export function queueKeyTable(state: MouseContextValue, keys: KeyRecord[]): void {
  writeKeyTable(state, keys).catch(logWriteFailure);
}
