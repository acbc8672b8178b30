// Small inline glyphs of the home page, drawn in the current text colour: the line icons the
// settings screens use, the plus at the add-device button's size.
import { PlusIcon } from '../settings/icons';

export { ChevronDownIcon } from '../settings/icons';

export function PlusSquareIcon(props: Parameters<typeof PlusIcon>[0]) {
  return <PlusIcon size={18} {...props} />;
}
