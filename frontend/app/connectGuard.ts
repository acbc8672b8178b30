// Whether the main page's auto-connect is under way. The mark is a plain value, not React
// state: setting or clearing it renders nothing, so a connect that fails at once cannot start
// the next attempt in a tight render loop. The main page sets it while rendering, before any
// child's effects run, so the home page's first scan already sees it. The home page skips its
// scans while the mark is set (a scan's new protocol object would take over the device's
// reports) and scans again when the connect has ended.
import { createContext, useContext } from 'react';

export interface ConnectGuard {
  readonly connecting: boolean;
  /** Sets the mark without telling anyone (safe during a render). */
  mark(): void;
  /** Clears the mark and tells the subscribers. */
  end(): void;
  /** Called after each change of the mark; gives the unsubscribe function. */
  subscribe(listener: (connecting: boolean) => void): () => void;
  /** Asks the main page to render again so that it may start an attempt (a card was picked). */
  nudge(): void;
}

export function createConnectGuard(onNudge: () => void = () => {}): ConnectGuard & { onNudge: () => void } {
  const listeners = new Set<(connecting: boolean) => void>();
  let connecting = false;
  const emit = () => listeners.forEach((l) => l(connecting));
  const guard = {
    onNudge,
    get connecting() {
      return connecting;
    },
    mark() {
      connecting = true;
    },
    end() {
      if (!connecting) return;
      connecting = false;
      emit();
    },
    subscribe(listener: (value: boolean) => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    nudge() {
      guard.onNudge();
    },
  };
  return guard;
}

const idleGuard = createConnectGuard();

export const ConnectGuardContext = createContext<ConnectGuard>(idleGuard);

export function useConnectGuard(): ConnectGuard {
  return useContext(ConnectGuardContext);
}
