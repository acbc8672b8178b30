// The translation hook of the key screens. Names that may be user text (a macro's name) or a
// translation key (a function's name) are shown through the state's `useUserText`.
import { useAppTranslation } from '../state';

/** The screens' translation hook (the default namespace). */
export function useKeysTranslation() {
  return useAppTranslation('');
}
