// Line icons of the key settings screens, drawn in the current text colour.
import { LineIcon as Line, type IconProps } from '../app/LineIcon';

export { Line, type IconProps };

export function SearchIcon(props: IconProps) {
  return (
    <Line {...props}>
      <circle cx="11" cy="11" r="7" />
      <path d="m20 20-3.5-3.5" />
    </Line>
  );
}

export function ChevronIcon({ up, ...props }: IconProps & { up: boolean }) {
  return <Line {...props}>{up ? <path d="m6 15 6-6 6 6" /> : <path d="m6 9 6 6 6-6" />}</Line>;
}

export function SideChevronIcon({ left, ...props }: IconProps & { left: boolean }) {
  return <Line {...props}>{left ? <path d="m15 6-6 6 6 6" /> : <path d="m9 6 6 6-6 6" />}</Line>;
}

export function CrossIcon(props: IconProps) {
  return (
    <Line {...props}>
      <path d="M18 6 6 18M6 6l12 12" />
    </Line>
  );
}

export function BinIcon(props: IconProps) {
  return (
    <Line {...props}>
      <path d="M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3" />
    </Line>
  );
}
