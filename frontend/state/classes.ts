// mergeClasses: conditional class lists joined into one class text, with conflicting
// utility classes resolved so that the later one wins ("p-2 p-4" -> "p-4").

export type ClassValue = string | number | null | undefined | false | ClassValue[] | Record<string, unknown>;

function flatten(value: ClassValue, out: string[]): void {
  if (!value && value !== 0) return;
  if (typeof value === 'string' || typeof value === 'number') {
    out.push(...String(value).split(/\s+/).filter(Boolean));
  } else if (Array.isArray(value)) {
    for (const v of value) flatten(v, out);
  } else if (typeof value === 'object') {
    for (const [name, on] of Object.entries(value)) if (on) out.push(...name.split(/\s+/).filter(Boolean));
  }
}

const DISPLAY = new Set(['block', 'inline-block', 'inline', 'flex', 'inline-flex', 'grid', 'inline-grid', 'hidden', 'contents', 'table', 'flow-root']);
const POSITION = new Set(['static', 'fixed', 'absolute', 'relative', 'sticky']);
const VISIBILITY = new Set(['visible', 'invisible', 'collapse']);
const FONT_SIZES = /^text-(xs|sm|base|lg|[2-9]?xl|\[\d.*(px|rem|em|%)\])$/;
const TEXT_ALIGN = /^text-(left|center|right|justify|start|end)$/;
const FONT_WEIGHTS = /^font-(thin|extralight|light|normal|medium|semibold|bold|extrabold|black|\[\d+\])$/;
const BORDER_STYLES = /^border-(solid|dashed|dotted|double|hidden|none)$/;
const BORDER_WIDTH = /^border(-[xytrbl])?(-(0|2|4|8|\[\d.*px\]))?$/;
const FLEX_DIRECTION = /^flex-(row|col)(-reverse)?$/;
const FLEX_WRAP = /^flex-(wrap|nowrap|wrap-reverse)$/;

/** Prefixes of more than one word, longest first, so "min-w-0" groups as "min-w". */
const LONG_PREFIXES = [
  'pointer-events', 'overflow-x', 'overflow-y', 'rounded-tl', 'rounded-tr', 'rounded-bl', 'rounded-br',
  'rounded-t', 'rounded-r', 'rounded-b', 'rounded-l', 'grid-cols', 'grid-rows', 'col-span', 'row-span',
  'translate-x', 'translate-y', 'space-x', 'space-y', 'inset-x', 'inset-y', 'min-w', 'max-w', 'min-h',
  'max-h', 'gap-x', 'gap-y', 'border-t', 'border-r', 'border-b', 'border-l', 'border-x', 'border-y',
];

/** One-word utility prefixes whose values replace each other ("w-4" and "w-8"). */
const UTILITY_PREFIXES = new Set(
  ('p px py pt pr pb pl ps pe m mx my mt mr mb ml ms me w h size gap top right bottom left inset z opacity ' +
    'rounded shadow items justify content self place overflow cursor leading tracking whitespace grow shrink ' +
    'basis order transition duration ease delay select object aspect bg fill stroke outline ring decoration ' +
    'columns float clear blur scale rotate translate origin animate').split(' '),
);

/** The conflict group of one utility (without variants). */
export function utilityGroup(utility: string): string {
  const u = utility.replace(/^!/, '').replace(/^-/, '');
  if (DISPLAY.has(u)) return 'display';
  if (POSITION.has(u)) return 'position';
  if (VISIBILITY.has(u)) return 'visibility';
  if (FLEX_DIRECTION.test(u)) return 'flex-direction';
  if (FLEX_WRAP.test(u)) return 'flex-wrap';
  if (FONT_SIZES.test(u)) return 'font-size';
  if (TEXT_ALIGN.test(u)) return 'text-align';
  if (u.startsWith('text-')) return 'text-color';
  if (FONT_WEIGHTS.test(u)) return 'font-weight';
  if (BORDER_STYLES.test(u)) return 'border-style';
  const width = BORDER_WIDTH.exec(u);
  if (width) return `border-width${width[1] ?? ''}`;
  const long = LONG_PREFIXES.find((p) => u.startsWith(`${p}-`));
  if (long) return long.startsWith('border-') ? `border-color-${long.slice(7)}` : long;
  if (u.startsWith('border-')) return 'border-color';
  const dash = u.indexOf('-');
  const head = dash > 0 ? u.slice(0, dash) : u;
  // Names that are not utilities ("callout-label") only collapse with exact repeats.
  return UTILITY_PREFIXES.has(head) ? head : `class:${u}`;
}

/** Variant prefix ("hover:md:") and utility of a class, splitting outside brackets. */
function splitVariants(name: string): [string, string] {
  let depth = 0;
  let cut = -1;
  for (let i = 0; i < name.length; i++) {
    const c = name[i];
    if (c === '[') depth++;
    else if (c === ']') depth--;
    else if (c === ':' && depth === 0) cut = i;
  }
  return [name.slice(0, cut + 1), name.slice(cut + 1)];
}

/** Joins class values; of two classes in the same utility group and variants, the later wins. */
export function mergeClasses(...classes: ClassValue[]): string {
  const names: string[] = [];
  flatten(classes, names);
  const seen = new Set<string>();
  const kept: string[] = [];
  for (let i = names.length - 1; i >= 0; i--) {
    const [variants, utility] = splitVariants(names[i]);
    const key = `${variants}${utility.startsWith('!') ? '!' : ''}${utilityGroup(utility)}`;
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(names[i]);
  }
  return kept.reverse().join(' ');
}
