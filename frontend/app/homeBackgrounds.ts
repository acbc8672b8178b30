// The home page's backgrounds: their names in menu order, the stored choice, and the two card
// colours that go with each.

/** Local-storage key of the chosen background: a bare name, no JSON. */
export const HOME_BG_KEY = 'ql-mouse-home-bg';

export const HOME_BACKGROUNDS = ['sea', 'starry', 'jellyfish', 'fireworks', 'particle', 'snow'] as const;
export type HomeBackground = (typeof HOME_BACKGROUNDS)[number];
export const DEFAULT_BACKGROUND: HomeBackground = 'starry';

export interface BackgroundOption {
  name: HomeBackground;
  /** The text of "bg_" followed by the name. */
  label: string;
}

export function isHomeBackground(value: unknown): value is HomeBackground {
  return typeof value === 'string' && (HOME_BACKGROUNDS as readonly string[]).includes(value);
}

/** The stored background when it is one of the six names, else the default (the value stays). */
export function readHomeBackground(storage: Pick<Storage, 'getItem'> | undefined = safeStorage()): HomeBackground {
  try {
    const stored = storage?.getItem(HOME_BG_KEY);
    return isHomeBackground(stored) ? stored : DEFAULT_BACKGROUND;
  } catch {
    return DEFAULT_BACKGROUND;
  }
}

/** Stores the choice; a storage that refuses the write keeps the choice for this page only. */
export function storeHomeBackground(name: HomeBackground, storage: Pick<Storage, 'setItem'> | undefined = safeStorage()): void {
  try {
    storage?.setItem(HOME_BG_KEY, name);
  } catch (error) {
    console.warn('background not stored', error);
  }
}

export interface CardColors {
  bgColor: string;
  shimmerColor: string;
}

const CARD_COLORS: Record<HomeBackground, CardColors> = {
  sea: { bgColor: '#1a365d', shimmerColor: '#ff6b6b' },
  starry: { bgColor: '#1a1a3a', shimmerColor: '#e1bee7' },
  jellyfish: { bgColor: '#0d1b2a', shimmerColor: '#64b5f6' },
  fireworks: { bgColor: '#2d1b1b', shimmerColor: '#ff7043' },
  particle: { bgColor: '#1a2d1a', shimmerColor: '#81c784' },
  snow: { bgColor: '#a8e6cf', shimmerColor: '#ff6b35' },
};

/** The device cards' face and shimmer colours on a background (the starry ones for any other name). */
export function cardColorsFor(name: string): CardColors {
  return isHomeBackground(name) ? CARD_COLORS[name] : CARD_COLORS[DEFAULT_BACKGROUND];
}

function safeStorage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}
