// Texts of the key screens: the translation hook of the screens and the lookup of names that
// may be user text (a macro's name) or a translation key (a function's name).
import { useCallback } from 'react';
import { useAppTranslation } from '../state';

const WHOLE_KEY = { nsSeparator: false, keySeparator: false } as const;

/** The screens' translation hook (the default namespace). */
export function useKeysTranslation() {
  return useAppTranslation('');
}

/**
 * A key record's name as the callouts show it: the text of a translation key, or the name as it
 * stands when it is no key (no namespace, nesting or placeholder parsing of user text).
 */
export function useKeyName(): (name: string) => string {
  const { t, i18n } = useKeysTranslation();
  return useCallback(
    (name: string) => {
      if (!name || !i18n.exists(name, WHOLE_KEY)) return name;
      return t(name, { ...WHOLE_KEY, interpolation: { skipOnVariables: true } });
    },
    [t, i18n],
  );
}
